#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QToolButton;

namespace velm {

// The two panels that open inside the main window's client area: the help pane and the log
// viewer. Both only show and hide; the main window decides when.
class HelpPane : public QWidget {
    Q_OBJECT
public:
    explicit HelpPane(QWidget *parent = nullptr);
    void loadPage(const QString &fileName);
    QString currentPage() const;
    // The pages visited, newest first, at most HistoryLimit; the index points at the one shown.
    static constexpr int HistoryLimit = 10;
    QStringList history() const { return m_history; }
    int historyIndex() const { return m_historyIndex; }

    QToolButton *Help_BackButton = nullptr;
    QToolButton *Help_FwdButton = nullptr;
    QToolButton *Help_Close_Button1 = nullptr;
    QTextBrowser *HtmlHelp = nullptr;

Q_SIGNALS:
    void closeRequested();

public Q_SLOTS:
    void Help_BackButtonClick();
    void Help_FwdButtonClick();

private Q_SLOTS:
    void HtmlHelpHistoryChange();

private:
    void visited(const QUrl &url);
    void showHistoryEntry(int index);

    QStringList m_history;
    int m_historyIndex = 0;
    bool m_navigating = false;
};

class LogViewer : public QWidget {
    Q_OBJECT
public:
    explicit LogViewer(QWidget *parent = nullptr);
    void loadLines(const QStringList &lines);

    QPlainTextEdit *Log_Memo = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Del_Button = nullptr;
};

} // namespace velm
