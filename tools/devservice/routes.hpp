// Route groups of the service, one file each.
#pragma once

#include <httplib.h>

#include "service.hpp"

namespace devservice {

// Each function registers handlers that capture `service` by reference, so the Service must
// outlive the server and every request it is still serving.
void add_auth_routes(httplib::Server& server, Service& service);
void add_desktop_auth_routes(httplib::Server& server, Service& service);
void add_organization_routes(httplib::Server& server, Service& service);
void add_command_routes(httplib::Server& server, Service& service);
void add_history_routes(httplib::Server& server, Service& service);
void add_refactor_routes(httplib::Server& server, Service& service);

}  // namespace devservice
