#pragma once

#include <QWidget>

class QLabel;

namespace velm {

// The start-up picture with the version and a status line; it exists only during start-up.
class TSplash_Form : public QWidget {
    Q_OBJECT
public:
    TSplash_Form();
    void FormCreate();
    void setStatus(const QString &text);

    QLabel *VLabel1 = nullptr;
    QLabel *InfoLabel = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velm
