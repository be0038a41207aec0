/*
 * Builds the help pane and the log viewer from code. The help pane keeps its own page history,
 * newest page first, with an index to the page shown. Every source change of the browser passes
 * through visited, except those that showHistoryEntry makes itself. HtmlHelpHistoryChange then
 * recomputes the back and forward buttons from the index. The log viewer only fills a read-only
 * text view; its buttons are left for the main window to connect.
 */
#include "app/side_panels.h"

#include "shared/globalf.h"
#include "shared/slot_guard.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velm {

namespace {
QToolButton *makeToolButton(QWidget *parent, const QString &name, const QString &text, QStyle::StandardPixmap icon,
                            const QString &statusHint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(parent->style()->standardIcon(icon));
    // Empty text gives an icon-only button, and the status hint then becomes its accessible name,
    // since there is no caption to read out.
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setStatusTip(statusHint);
    if (text.isEmpty())
        button->setAccessibleName(statusHint);
    return button;
}
} // namespace

HelpPane::HelpPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Help_Panel"));
    Help_BackButton = makeToolButton(this, QStringLiteral("Help_BackButton"), QStringLiteral("Zurück"), QStyle::SP_ArrowBack,
                                     QStringLiteral("Seite zurück"));
    Help_FwdButton = makeToolButton(this, QStringLiteral("Help_FwdButton"), QStringLiteral("Vorwärts"),
                                    QStyle::SP_ArrowForward, QStringLiteral("Seite vorwärts"));
    Help_Close_Button1 = makeToolButton(this, QStringLiteral("Help_Close_Button1"), QString(),
                                        QStyle::SP_TitleBarCloseButton, QStringLiteral("Hilfefenster schließen"));
    HtmlHelp = new QTextBrowser(this);
    HtmlHelp->setObjectName(QStringLiteral("HtmlHelp"));
    HtmlHelp->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Relative links and resources in the help pages are looked up under the help root directory.
    HtmlHelp->setSearchPaths({globalf::HelpRootDirectory()});
    HtmlHelp->setAccessibleName(QStringLiteral("Online-Hilfe"));

    auto *top = new QHBoxLayout;
    top->addWidget(Help_BackButton);
    top->addWidget(Help_FwdButton);
    top->addStretch();
    top->addWidget(Help_Close_Button1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(HtmlHelp, 1);

    connect(Help_BackButton, &QToolButton::clicked, this, globalf::guarded(this, &HelpPane::Help_BackButtonClick));
    connect(Help_FwdButton, &QToolButton::clicked, this, globalf::guarded(this, &HelpPane::Help_FwdButtonClick));
    connect(Help_Close_Button1, &QToolButton::clicked, this, &HelpPane::closeRequested);
    // Links followed inside the pane count as visits as well.
    connect(HtmlHelp, &QTextBrowser::sourceChanged, this, globalf::guarded(this, &HelpPane::visited));
    // With an empty history, size minus one is -1, so both buttons start disabled.
    HtmlHelpHistoryChange();
}

void HelpPane::loadPage(const QString &fileName)
{
    // A missing page shows a short note in the pane; the pane stays open.
    if (!QFileInfo::exists(fileName)) {
        HtmlHelp->setHtml(QStringLiteral("<p>Die Hilfeseite %1 wurde nicht gefunden.</p>")
                              .arg(QFileInfo(fileName).fileName().toHtmlEscaped()));
        return;
    }
    // setSource fires sourceChanged, so an existing page is recorded in the history through
    // visited.
    HtmlHelp->setSource(QUrl::fromLocalFile(fileName));
}

QString HelpPane::currentPage() const
{
    return HtmlHelp->source().toLocalFile();
}

void HelpPane::visited(const QUrl &url)
{
    // Set only while showHistoryEntry moves through the history, so back and forward do not add
    // the page again.
    if (m_navigating)
        return;
    // A new page after going back replaces the newer pages, as in a browser.
    m_history = m_history.mid(m_historyIndex);
    m_history.prepend(url.toString());
    // An eleventh entry drops the oldest page from the end.
    while (m_history.size() > HistoryLimit)
        m_history.removeLast();
    m_historyIndex = 0;
    HtmlHelpHistoryChange();
}

void HelpPane::showHistoryEntry(int index)
{
    // Back at the oldest page or forward at the newest gives an index outside the list, which does
    // nothing.
    if (index < 0 || index >= m_history.size())
        return;
    m_historyIndex = index;
    // The flag wraps the one setSource call, so the sourceChanged it fires returns early in
    // visited.
    m_navigating = true;
    HtmlHelp->setSource(QUrl(m_history[index]));
    m_navigating = false;
    HtmlHelpHistoryChange();
}

void HelpPane::Help_BackButtonClick()
{
    // Older pages sit at higher indexes, so back is index plus one and forward is index minus one.
    showHistoryEntry(m_historyIndex + 1);
}

void HelpPane::Help_FwdButtonClick()
{
    showHistoryEntry(m_historyIndex - 1);
}

void HelpPane::HtmlHelpHistoryChange()
{
    // Example: with three entries, forward is enabled at index 1 or 2 and back at index 0 or 1.
    Help_FwdButton->setEnabled(m_historyIndex > 0);
    Help_BackButton->setEnabled(m_historyIndex < m_history.size() - 1);
}

LogViewer::LogViewer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogFile_Panel"));
    Log_Memo = new QPlainTextEdit(this);
    Log_Memo->setObjectName(QStringLiteral("Log_Memo"));
    Log_Memo->setReadOnly(true);
    Log_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Log_Memo->setFont(QFont(QStringLiteral("Courier New")));
    Log_Memo->setAccessibleName(QStringLiteral("Logfile"));
    OK_Button = new QPushButton(QStringLiteral("&Schließen"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setStatusTip(QStringLiteral("Logfile schließen"));
    OK_Button->setDefault(true);
    Del_Button = new QPushButton(QStringLiteral("&Löschen"), this);
    Del_Button->setObjectName(QStringLiteral("Del_Button"));
    Del_Button->setStatusTip(QStringLiteral("Logfile löschen"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Del_Button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Log_Memo, 1);
    layout->addLayout(buttons);
}

void LogViewer::loadLines(const QStringList &lines)
{
    // Cleared first, so each call replaces the text rather than adding to it.
    Log_Memo->clear();
    for (const QString &line : lines)
        Log_Memo->appendPlainText(line);
}

} // namespace velm
