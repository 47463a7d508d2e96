// The browser sign-in page: a plain form whose success redirects to the
// desktop program's own link scheme with a one-time code.
#include "auth.hpp"
#include "routes.hpp"

namespace devservice {

namespace {

std::string sign_in_page(const std::string& error) {
  std::string page =
      "<!doctype html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<title>Entrar no Wendra</title></head><body>\n"
      "<h1>Entrar no Wendra</h1>\n";
  // The error paragraph is added only for a non-empty message, and callers here pass only fixed
  // texts.
  if (!error.empty()) page += "<p class=\"error\">" + error + "</p>\n";
  page +=
      "<form method=\"post\" action=\"/desktop-auth\">\n"
      "<label>Email <input type=\"email\" name=\"email\" required></label>\n"
      "<label>Senha <input type=\"password\" name=\"password\" required></label>\n"
      "<button type=\"submit\">Entrar</button>\n"
      "</form>\n</body></html>\n";
  return page;
}

}  // namespace

void add_desktop_auth_routes(httplib::Server& server, Service& service) {
  // Captures nothing: it serves a static form and does not touch the store.
  server.Get("/desktop-auth", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(sign_in_page(""), "text/html; charset=utf-8");
  });

  server.Post("/desktop-auth", [&](const httplib::Request& req, httplib::Response& res) {
    // The form arrives url-encoded; httplib puts its fields into params.
    const std::string email = req.get_param_value("email");
    const std::string password = req.get_param_value("password");
    std::string hash;
    {
      std::lock_guard lock(service.store.mutex);
      if (const User* user = find_user_by_email(service.store, email)) hash = user->password_hash;
    }
    // A missing form field reads as an empty string, so an empty email is refused here along with
    // a wrong password; both give the same page.
    if (email.empty() || !verify_password(hash, password)) {
      // The failure answer re-renders the form with the message and status 401, not a redirect.
      res.status = 401;
      res.set_content(sign_in_page("Email ou senha inválidos."), "text/html; charset=utf-8");
      return;
    }
    std::string code;
    {
      // The user is looked up again under a new lock because the store may have changed after the
      // first lookup released it.
      std::lock_guard lock(service.store.mutex);
      const User* user = find_user_by_email(service.store, email);
      if (!user) {
        res.status = 401;
        res.set_content(sign_in_page("Email ou senha inválidos."), "text/html; charset=utf-8");
        return;
      }
      // The code is issued while the lock is held, for the same user that was just found.
      code = issue_handback_code(service.store, user->id, service_now(service));
    }
    // A 302 to the program's own scheme, with a body link for browsers that do not follow
    // redirects to that scheme.
    const std::string link = "wendra://auth?code=" + code;
    res.status = 302;
    res.set_header("Location", link);
    res.set_content(
        "<!doctype html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
        "<title>Wendra</title></head><body>\n<p><a href=\"" +
            link + "\">Abrir o Wendra</a></p>\n</body></html>\n",
        "text/html; charset=utf-8");
  });
}

}  // namespace devservice
