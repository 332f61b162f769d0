// Token script of the Vendrake account server. The sign-in page loads it from
// <server>/recaptcha/api.js?render=<site key> and then calls
//   grecaptcha.ready(callback)
//   grecaptcha.execute(siteKey, {action: "login"}) -> Promise resolving to a token
// The token comes from this server, which checks it once, for that action, within two minutes.
(function () {
    'use strict';

    var script = document.currentScript;
    var tokenAddress = new URL('token', script && script.src ? script.src : window.location.href).toString();

    function ready(callback) {
        // Everything is in place once this script has run; the callback still runs later, as
        // callers of the published API expect.
        Promise.resolve().then(function () { callback(); });
    }

    function execute(siteKey, options) {
        var action = options && typeof options.action === 'string' ? options.action : '';
        return fetch(tokenAddress, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ siteKey: String(siteKey), action: action }),
            cache: 'no-store',
            credentials: 'omit'
        }).then(function (response) {
            return response.json().catch(function () { return {}; }).then(function (body) {
                if (!response.ok || typeof body.token !== 'string')
                    throw new Error(body.message || ('token request failed with status ' + response.status));
                return body.token;
            });
        });
    }

    window.grecaptcha = { ready: ready, execute: execute };
})();
