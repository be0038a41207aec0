#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QToolButton;

// The two panels that open inside the main window's client area: the help pane and the log
// viewer. Both only show and hide; the main window decides when.
class THelpPane : public QWidget {
    Q_OBJECT
public:
    explicit THelpPane(QWidget *parent = nullptr);
    void loadPage(const QString &fileName);
    QString currentPage() const;

    QToolButton *Help_BackButton = nullptr;
    QToolButton *Help_FwdButton = nullptr;
    QToolButton *Help_Close_Button1 = nullptr;
    QTextBrowser *HtmlHelp = nullptr;

Q_SIGNALS:
    void closeRequested();

private Q_SLOTS:
    void HtmlHelpHistoryChange();
};

class TLogViewer : public QWidget {
    Q_OBJECT
public:
    explicit TLogViewer(QWidget *parent = nullptr);
    void loadLines(const QStringList &lines);

    QPlainTextEdit *Log_Memo = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Del_Button = nullptr;
};
