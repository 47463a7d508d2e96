/*
 * Seeds, queries and serializes the in-memory store. Seeding pushes demo users, organisations,
 * memberships, brand profiles, commands and history straight into the store's vectors and map.
 * Command and history ids come from the store's single `next_id` counter. Lookups scan a vector
 * linearly and return a pointer into it, or null. The JSON helpers rename fields to the API's
 * camelCase keys and render each time point through `iso_time` as a millisecond UTC string.
 */
#include "store.hpp"

#include <algorithm>
#include <ctime>

namespace devservice {

namespace {

// Takes its id from the store-wide counter, so command and history ids share one number sequence.
void add_command(Store& store, const std::string& org_id, const std::string& trigger, const std::string& template_text,
                 const std::string& description, const std::string& category, TimePoint at) {
  store.commands.push_back(Command{next_id(store, "cmd_"), org_id, trigger, template_text, description, category, at});
}

void add_history(Store& store, const std::string& org_id, const std::string& user_id, const std::string& type,
                 const std::string& trigger, const std::string& original, const std::string& refactored, TimePoint at) {
  store.history.push_back(
      HistoryEntry{next_id(store, "hist_"), org_id, user_id, type, trigger, original, refactored, at});
}

}  // namespace

void seed_store(Store& store, const SeedOptions& options) {
  using std::chrono::hours;
  using std::chrono::minutes;
  const TimePoint now = options.now;

  // Seeding appends without clearing, so it expects an empty store. When `next_id` starts at 1, as
  // after a reset, the seven commands below get cmd_1 to cmd_7 and the five history entries get
  // hist_8 to hist_12.
  store.users.push_back(User{"user_demo", options.demo_email, "Demo Wendra", options.demo_password_hash});
  // Owner of the organisation the demo user does not belong to; nobody can
  // sign in as this user.
  store.users.push_back(User{"user_outsider", "outsider@wendra.dev", "Outra Pessoa", ""});

  store.organizations.push_back(Organization{"org_acme", "Acme Moda"});
  store.organizations.push_back(Organization{"org_beta", "Loja Beta"});
  store.organizations.push_back(Organization{"org_gamma", "Gamma Interna"});
  store.memberships.push_back(Membership{"user_demo", "org_acme", "admin"});
  store.memberships.push_back(Membership{"user_demo", "org_beta", "member"});
  store.memberships.push_back(Membership{"user_outsider", "org_gamma", "admin"});

  // Every seeded time is an offset from `options.now`, so a test clock moves the whole data set
  // with it.
  const TimePoint seeded = now - hours(72);
  add_command(store, "org_acme", "ola", "Olá, {nome}! Tudo bem? Como posso ajudar?", "Saudação inicial", "Saudações",
              seeded);
  add_command(store, "org_acme", "prazo",
              "Olá, {nome}! O prazo de entrega para {cidade} é de {dias} dias úteis, {nome}.", "", "Atraso", seeded);
  add_command(store, "org_acme", "obrigado", "Muito obrigado pela preferência! Qualquer dúvida, estamos à disposição.",
              "", "Agradecimento", seeded);
  add_command(store, "org_acme", "pix", "Nossa chave Pix é o CNPJ 12.345.678/0001-90.", "Chave Pix da empresa", "",
              seeded);
  add_command(store, "org_beta", "oi", "Oi! Aqui é da Loja Beta. Em que posso ajudar?", "", "Saudações", seeded);
  add_command(store, "org_beta", "preco", "O valor do {produto} é R$ {valor}.", "Informar preço", "Preços", seeded);
  add_command(store, "org_gamma", "interno", "Texto interno da Gamma.", "", "", seeded);

  // Keyed by organisation id, so assigning again for the same org replaces its profile. Each
  // glossary pair maps a `from` word to a `to` word.
  store.brand_profiles["org_acme"] =
      BrandProfile{"org_acme",
                   "caloroso e próximo",
                   {{"problema", "desafio"}, {"barato", "acessível"}, {"cliente", "parceiro"}},
                   "Com carinho, Equipe Acme",
                   now - hours(24)};
  store.brand_profiles["org_beta"] =
      BrandProfile{"org_beta", "formal", {{"oi", "olá"}, {"vc", "você"}}, "Atenciosamente, Loja Beta", now - hours(48)};
  store.brand_profiles["org_gamma"] = BrandProfile{"org_gamma", "neutro", {}, "Gamma", now - hours(48)};

  // Entries are appended in this order, which is not time order: 5 h, 3 h, 90 min, 2 h, then 1 h
  // before `now`.
  add_history(store, "org_acme", "user_demo", "refactor", "", "oi, o produto chegou com problema",
              "Olá! Sentimos muito pelo desafio com o produto.\n\nCom carinho, Equipe Acme", now - hours(5));
  add_history(store, "org_acme", "user_demo", "command", "obrigado",
              "Muito obrigado pela preferência! Qualquer dúvida, estamos à disposição.",
              "Muito obrigado pela preferência! Qualquer dúvida, estamos à disposição.", now - hours(3));
  add_history(store, "org_acme", "user_demo", "command", "ola", "Olá, {nome}! Tudo bem? Como posso ajudar?",
              "Olá, {nome}! Tudo bem? Como posso ajudar?", now - minutes(90));
  add_history(store, "org_beta", "user_demo", "refactor", "", "vc tem o tamanho M?",
              "Você tem o tamanho M?\n\nAtenciosamente, Loja Beta", now - hours(2));
  add_history(store, "org_gamma", "user_outsider", "refactor", "", "texto da gamma", "Texto da Gamma.\n\nGamma",
              now - hours(1));
}

// Post-increment returns the current counter and then advances it. With `next_id` at 8 and prefix
// "hist_", the result is "hist_8" and the counter becomes 9.
std::string next_id(Store& store, const std::string& prefix) { return prefix + std::to_string(store.next_id++); }

// Returns the first match. The pointer is into the vector, and any later insertion into `users`
// can reallocate the vector and leave the pointer dangling.
User* find_user_by_id(Store& store, const std::string& id) {
  auto it = std::find_if(store.users.begin(), store.users.end(), [&](const User& u) { return u.id == id; });
  return it == store.users.end() ? nullptr : &*it;
}

User* find_user_by_email(Store& store, const std::string& email) {
  auto it = std::find_if(store.users.begin(), store.users.end(), [&](const User& u) { return u.email == email; });
  return it == store.users.end() ? nullptr : &*it;
}

Command* find_command(Store& store, const std::string& id) {
  auto it = std::find_if(store.commands.begin(), store.commands.end(), [&](const Command& c) { return c.id == id; });
  return it == store.commands.end() ? nullptr : &*it;
}

// Needs both ids to match. The first such membership wins, and a duplicate pair would never be
// reached.
const Membership* find_membership(const Store& store, const std::string& user_id, const std::string& org_id) {
  auto it = std::find_if(store.memberships.begin(), store.memberships.end(),
                         [&](const Membership& m) { return m.user_id == user_id && m.org_id == org_id; });
  return it == store.memberships.end() ? nullptr : &*it;
}

// Splits the time into whole seconds for `gmtime_r` (UTC) and a millisecond remainder. For
// example, 1500 ms since the epoch gives seconds 1 and remainder 500, which becomes
// "1970-01-01T00:00:01.500Z".
std::string iso_time(TimePoint t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // The date part is 19 characters, so 40 bytes holds it. `out` adds ".mmmZ" and the terminator.
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms % 1000));
  return out;
}

nlohmann::json user_json(const User& user) { return {{"id", user.id}, {"email", user.email}, {"name", user.name}}; }

nlohmann::json command_json(const Command& c) {
  return {{"id", c.id},
          {"orgId", c.org_id},
          {"trigger", c.trigger},
          {"template", c.template_text},
          {"description", c.description},
          {"category", c.category},
          {"createdAt", iso_time(c.created_at)}};
}

// The fixed keys are always present. The optional ones below are left out entirely when empty,
// rather than sent as "".
nlohmann::json history_json(const HistoryEntry& e) {
  nlohmann::json j = {{"id", e.id},
                      {"type", e.type},
                      {"originalText", e.original_text},
                      {"refactoredText", e.refactored_text},
                      {"createdAt", iso_time(e.created_at)}};
  if (!e.org_id.empty()) j["orgId"] = e.org_id;
  if (!e.user_id.empty()) j["userId"] = e.user_id;
  if (!e.trigger.empty()) j["trigger"] = e.trigger;
  return j;
}

nlohmann::json brand_profile_json(const BrandProfile& p) {
  nlohmann::json glossary = nlohmann::json::array();
  // The array is built even when the glossary is empty, so the key holds [] and not null. Entries
  // keep their stored order.
  for (const auto& g : p.glossary) glossary.push_back({{"from", g.from}, {"to", g.to}});
  return {{"orgId", p.org_id},
          {"tone", p.tone},
          {"glossary", glossary},
          {"signOff", p.sign_off},
          {"updatedAt", iso_time(p.updated_at)}};
}

}  // namespace devservice
