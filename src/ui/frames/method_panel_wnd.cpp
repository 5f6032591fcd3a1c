/*
 * Builds a dialog with a stretching client area above an OK and Cancel row, and keeps its size in
 * the configuration between showings.
 */
#include "ui/frames/method_panel_wnd.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "ui/gui_helper.h"

namespace nmw {

TMethodPanelWnd::TMethodPanelWnd(QWidget* parent) : QDialog(parent)
{
    // Restoring and saving look up the stored size by this name, so it comes first.
    setObjectName(QStringLiteral("TMethodPanelWnd"));
    auto* layout = new QVBoxLayout(this);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlClient, 1);
    btnBottom = new QWidget(this);
    btnBottom->setObjectName(QStringLiteral("btnBottom"));
    auto* bottom = new QVBoxLayout(btnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    TAppGuiHelper::AddOkCancelRow(*this, *bottom, btnOK, btnCancel);
    layout->addWidget(btnBottom);
    // Default size, 807 becoming 1009 at 120 dpi; a stored size then replaces it.
    resize(TAppGuiHelper::ScaleToScreen(807), TAppGuiHelper::ScaleToScreen(597));
    TAppGuiHelper::RestoreFormPlacement(*this);
}

void TMethodPanelWnd::SetFrame(QWidget* frame)
{
    frame->setParent(pnlClient);
    pnlClient->layout()->addWidget(frame);
}

// Accept and reject both end here, so Cancel keeps the size too.
void TMethodPanelWnd::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    Config().Save();
    QDialog::done(result);
}

} // namespace nmw
