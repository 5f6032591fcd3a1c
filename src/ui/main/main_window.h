#pragma once

#include <QMainWindow>

namespace nmw {

// The one main window of the program. Other processes find it by this class name.
class TNmwrMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TNmwrMain(QWidget* parent = nullptr);
};

} // namespace nmw
