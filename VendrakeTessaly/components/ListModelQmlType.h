#pragma once

#include "platform/ListModel.h"

#include <QtQml/qqml.h>

// The lists of the models below as every screen sees them: a model of rows with a count. The
// models know nothing of QML; this declaration is what lets a screen bind to the count.
struct GadgetListModelForeign {
    Q_GADGET
    QML_FOREIGN(GadgetListModel)
    QML_ANONYMOUS
};
