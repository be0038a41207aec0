#pragma once

namespace velm {

namespace velm_d {
class TData;
}

// The questions a club station asks its user: the data module reports what it found
// (TData::OpenOutcome, TData::pushWaiting) and these ask, then act on the answer.
namespace velm_d::club {

// Opens the tables as TData::OpenTables does. When the club database is away, asks whether to
// work on this station's tables for the session (No: throws velm::Error with the reason); when
// series wait on the station, offers to push them. Afterwards each pushWaiting() of `data`
// offers the push again. Throws velm::Error as OpenTables does.
void openTablesAsking(TData &data);

} // namespace velm_d::club

} // namespace velm
