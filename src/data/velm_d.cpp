// Placeholder until the data module is written.
#include "data/velm_d.h"

namespace velm_d {
namespace {
TData *g_instance = nullptr;
}
TData::TData(QObject *parent) : QObject(parent) { g_instance = this; }
TData::~TData() { if (g_instance == this) g_instance = nullptr; }
TData *TData::instance() { return g_instance; }
QString TData::dataDirectory() const { return {}; }
void TData::PrepareAlias() {}
void TData::OpenTables() {}
void TData::ReorganiseTables() {}
void TData::CloseSession() {}
bool TData::isOpen() const { return false; }
void TData::BackupTables(const QString &) {}
ShooterTable &TData::PersTable() { throw 1; }
void TData::AppendZfRows(const Shooter &, const QVector<ZfRow> &) {}
void TData::AppendPtRows(const Shooter &, const QVector<PtRow> &) {}
void TData::AppendAzgRows(const Shooter &, const QVector<AzgRow> &) {}
QSqlDatabase TData::database() const { return {}; }
void ActivateSelectedShooter() {}
}
