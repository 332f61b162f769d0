// Builds a literal set one literal larger than a set holds. tst_scannedfile runs this program
// and expects it to be stopped before main returns.

#include "engine/LiteralSearch.h"

int main()
{
    QList<QByteArray> literals;
    for (qsizetype i = 0; i <= LiteralSet::capacity; ++i)
        literals << "literal " + QByteArray::number(i);
    const LiteralSet set(literals);
    return 0;
}
