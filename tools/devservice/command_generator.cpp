/*
 * Builds chat-reply commands from a prompt and a list of category names. Each category is looked
 * up in a fixed table that gives a base trigger and a template with {placeholders}, and unknown
 * categories fall back to a generic trigger and text. Every trigger passes through unique_trigger,
 * which checks it against a running lower-case list of taken triggers. As a result, results
 * collide neither with existing triggers nor with each other.
 */
#include "command_generator.hpp"

#include <algorithm>
#include <map>

namespace devservice {

namespace {

struct Sample {
  const char* trigger;
  const char* template_text;
};

// Keys match exactly, accents and case included, so "vendas" misses the "Vendas" entry and takes
// the fallback.
const std::map<std::string, Sample>& samples() {
  static const std::map<std::string, Sample> table = {
      {"Saudações", {"saudacao", "Olá, {nome}! Seja bem-vindo(a). Como posso ajudar hoje?"}},
      {"Vendas", {"oferta", "Oi, {nome}! Separei uma oferta especial de {produto} para você."}},
      {"Suporte", {"suporte", "Entendi, {nome}. Vou verificar isso agora e já retorno."}},
      {"Follow-up", {"retorno", "Oi, {nome}! Passando para saber se ficou alguma dúvida."}},
      {"Reclamações", {"desculpas", "Sentimos muito pelo ocorrido, {nome}. Vamos resolver."}},
      {"Agradecimento", {"valeu", "Muito obrigado pela confiança! Conte sempre com a gente."}},
      {"Preços", {"valor", "O valor de {produto} é R$ {preco}, com frete para {cidade}."}},
      {"Atraso", {"atraso", "Seu pedido {pedido} atrasou um pouco; a nova previsão é {data}."}},
      {"Despedida", {"tchau", "Foi um prazer falar com você, {nome}. Até logo!"}},
      {"Promoções", {"promo", "Promoção da semana: {produto} com {desconto}% de desconto!"}},
  };
  return table;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Tries base, then base2, base3, … until the lower-cased candidate is absent: with "oferta" and
// "oferta2" taken it returns "oferta3". The choice is recorded, so `taken` must already hold
// lower-case entries.
std::string unique_trigger(const std::string& base, std::vector<std::string>& taken) {
  std::string trigger = base;
  for (int n = 2; std::find(taken.begin(), taken.end(), lower_ascii(trigger)) != taken.end(); ++n)
    trigger = base + std::to_string(n);
  taken.push_back(lower_ascii(trigger));
  return trigger;
}

}  // namespace

std::vector<GeneratedCommand> generate_commands(const std::string& prompt, const std::vector<std::string>& categories,
                                                std::vector<std::string> taken) {
  std::vector<GeneratedCommand> out;
  const std::string description = prompt.empty() ? std::string("Gerado automaticamente")
                                                 : "Gerado a partir de: " + prompt;
  // With no categories a single command is made: the prompt becomes its text after the greeting,
  // and its category is empty.
  if (categories.empty()) {
    out.push_back({unique_trigger("gerado", taken),
                   "Olá, {nome}! " + (prompt.empty() ? std::string("Como posso ajudar?") : prompt), description, ""});
    return out;
  }
  // `taken` is a per-call copy that grows as triggers are chosen, so ["Vendas","Vendas"] yields
  // "oferta" and "oferta2" while the caller's list stays unchanged.
  for (const auto& category : categories) {
    auto it = samples().find(category);
    const std::string base = it == samples().end() ? "gerado" : it->second.trigger;
    const std::string text = it == samples().end() ? "Olá, {nome}! Sobre " + category + ": tudo certo."
                                                   : it->second.template_text;
    out.push_back({unique_trigger(base, taken), text, description, category});
  }
  return out;
}

}  // namespace devservice
