#pragma once

#include <QCoreApplication>
#include <QPointer>

namespace nmw {

// Makes an event filter of type TFilter (constructed with the application as its parent) and
// installs it on the whole application, once per application: a second call does nothing, and a
// new application gets its own.
template <class TFilter>
void InstallApplicationFilter()
{
    static QPointer<TFilter> filter;
    if (filter != nullptr || qApp == nullptr)
        return;
    filter = new TFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace nmw
