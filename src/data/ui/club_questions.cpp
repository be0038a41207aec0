/*
 * Asks a club station's user about the club database and acts on the answer. openTablesAsking
 * opens the tables through the data module. If the club database is unreachable, it asks whether
 * to fall back to the station's own tables for the session. It then hooks the module's pushWaiting
 * signal to offerPush, once per module, and offers an immediate push when series already wait.
 * offerPush asks before it transfers anything and reports the outcome or the error.
 */
#include "data/ui/club_questions.h"

#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QDir>

namespace velm {

namespace velm_d::club {

namespace {

void offerPush(TData &data)
{
    // A pushWaiting signal with nothing pending asks nothing.
    if (!hasPendingRows(data.dataDirectory()))
        return;
    const globalf::MessageAnswer answer = globalf::ShowMessage(
        {globalf::MessageKind::Question, globalf::MessageButtons::YesNo,
         QStringLiteral("\r\nAuf dieser Station liegen Meßreihen, die gespeichert wurden, während die Vereinsdatenbank "
                        "nicht erreichbar war (siehe \"%1\").\r\n\r\nJetzt in die Vereinsdatenbank übertragen?")
             .arg(QDir::toNativeSeparators(pendingMarkPath(data.dataDirectory()))),
         QStringLiteral("Vereinsdatenbank")});
    if (answer != globalf::MessageAnswer::Yes)
        return;
    // A failed transfer is logged and shown here rather than thrown, because this also runs from a
    // signal handler.
    try {
        globalf::ShowInformation(QStringLiteral("\r\n") + data.PushPendingRows().summary());
    } catch (const velm::Error &e) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Übertragung in die Vereinsdatenbank"));
        globalf::ShowError(e.text());
    }
}

// Marks a data module whose pushWaiting() already leads to the question, so a second
// opening does not ask twice.
constexpr char kAsking[] = "velmOffersPush";

} // namespace

void openTablesAsking(TData &data)
{
    const TData::OpenOutcome outcome = data.OpenTables();
    if (!outcome.clubAway.isEmpty()) {
        const globalf::MessageAnswer answer = globalf::ShowMessage(
            {globalf::MessageKind::Question, globalf::MessageButtons::YesNo,
             outcome.clubAway
                 + QStringLiteral("\r\n\r\nFür diese Sitzung mit den Tabellen dieser Station arbeiten?\r\n"
                                  "Meßreihen werden dann hier gespeichert und später mit \"velm-cli db push\" "
                                  "in die Vereinsdatenbank übertragen."),
             QStringLiteral("Vereinsdatenbank")});
        // On No, the reason the club database was away becomes the error, and opening fails.
        if (answer != globalf::MessageAnswer::Yes)
            throw velm::Error(outcome.clubAway);
        data.OpenStationTables();
    }
    // The flag lives on the data object itself, so calling this again for the same module connects
    // nothing twice. With &data as the context, Qt drops the connection when the module is
    // destroyed.
    if (!data.property(kAsking).toBool()) {
        data.setProperty(kAsking, true);
        QObject::connect(&data, &TData::pushWaiting, &data, globalf::guarded([d = &data] { offerPush(*d); }));
    }
    if (outcome.pushWaiting)
        offerPush(data);
}

} // namespace velm_d::club

} // namespace velm
