#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velm {

// What the about dialog reports of this build and the libraries it runs on. A Linux
// program has no version DLLs: "Info DLL" names the Qt library in use and "DB DLL" the
// SQLite library in use.
namespace about {
QString ProgramVersion(); // from the build, "2.0.0"
QString QtVersion();      // "Qt 6.4.2", the library loaded at run time
QString SqliteVersion();  // "SQLite 3.40.1", the library loaded at run time
} // namespace about

// "Über...": device name, version texts and the maker's notice.
class TAbout_Form : public QDialog {
    Q_OBJECT
public:
    explicit TAbout_Form(QWidget *parent = nullptr);

    QLabel *PVersion_Label = nullptr;
    QLabel *D1Version_Label = nullptr;
    QLabel *D2Version_Label = nullptr;
    QPushButton *OK_Button = nullptr;

    // Fills the version texts; runs at every showing.
    void FormActivate();

protected:
    void showEvent(QShowEvent *event) override;
    // F1 and the title bar's help button open the help page of the "Info" item.
    bool event(QEvent *event) override;
};

} // namespace velm
