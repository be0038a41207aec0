#pragma once

#include <QWidget>

class QLabel;

namespace velm {

// The short-lived "please wait" notice shown by ShowInfoMessage. Never modal.
class TInfo_Form : public QWidget {
    Q_OBJECT
public:
    static TInfo_Form &instance();
    void showText(const QString &text);
    QString text() const;

    QLabel *Infotext = nullptr;

Q_SIGNALS:
    // Each text as it goes up.
    void textShown(const QString &text);

private:
    TInfo_Form();
};

} // namespace velm
