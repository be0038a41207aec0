#pragma once

#include <QString>

class QLabel;

namespace velm {

// A label that shows a value beside a caption ("Aktiver Schütze" - Anna Meier) is known to the
// accessibility tree by caption and value together ("Aktiver Schütze: Anna Meier"), always as
// the label shows it now, so that a screen reader says who is active and not only that someone
// is. Call it when the label is made, before anything asks for its accessible interface.
void SetValueCaption(QLabel *valueLabel, const QString &caption);

} // namespace velm
