#pragma once

#include "LocalHttpServer.h"

#include <QList>

#include <memory>

// A stand-in's answers held until the test lets them go. What the stand-in holds at once is what
// its client has under way at once: a client sends a request only while it has room for it, so
// the most held at any time is never more than the most the client allowed itself.
struct HeldAnswers {
    QList<std::shared_ptr<LocalHttpServer::Gate>> gates;
    int most = 0;
    bool holding = true;

    // Called by a route's handler on the answer it decided.
    LocalHttpServer::Response hold(LocalHttpServer::Response response)
    {
        if (!holding)
            return response;
        response.gate = std::make_shared<LocalHttpServer::Gate>();
        gates.append(response.gate);
        most = qMax(most, int(gates.size()));
        return response;
    }
    int held() const { return int(gates.size()); }
    // The oldest held answer goes out.
    void releaseOne() { gates.takeFirst()->open(); }
    // Every held answer goes out, and later ones are no longer held.
    void releaseAll()
    {
        holding = false;
        while (!gates.isEmpty())
            releaseOne();
    }
};
