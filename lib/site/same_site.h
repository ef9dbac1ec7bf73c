// Requests from another site's page. A page elsewhere can make a visitor's
// browser follow a link or post a form to the site with the visitor's
// cookies; the browser says where such a request comes from in the headers
// "Sec-Fetch-Site" and "Origin". Requests that change stored data are
// refused when either names another site; requests without them (older
// browsers, command-line tools) are accepted.
#pragma once

// Whether the browser says this request comes from another site's page:
// "Sec-Fetch-Site: cross-site", or an "Origin" whose host or port differs
// from the request's ("Host", or else the server's name and port). An
// "Origin" of "null" names no site and leaves the decision to the first.
bool FromAnotherSite();

// Ends the request with an alert when FromAnotherSite(). Called by every
// command that changes stored data before it changes anything.
void check_same_site();
