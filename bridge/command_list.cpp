/*
 * Converts one JSON value into a list of Command records. Each element may be a three-string array
 * in id, trigger, template order, or an object with string members id, trigger and template.
 * read_command_list walks the array and stops at the first element that read_command refuses,
 * returning only that element's failure text, so the caller gets the whole list or nothing.
 */
#include "bridge/command_list.hpp"

#include <optional>

namespace wendra {

namespace {

constexpr const char* three_elements = "struct Command with 3 elements";

std::string invalid_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

Result<Command> read_command_array(const Json& items) {
  const std::size_t n = items.size();
  Command command;
  std::string* fields[] = {&command.id, &command.trigger, &command.template_text};
  for (std::size_t index = 0; index < 3; ++index) {
    // The length check runs inside the loop, so a short array fails before the missing slot is
    // read; e.g. a two-element array reaches index 2, sees n == 2, and reports "invalid length 2,
    // expected struct Command with 3 elements".
    if (n == index) return Result<Command>::failure(invalid_length(n, three_elements));
    const Json& item = items[index];
    if (!item.is_string()) return Result<Command>::failure(invalid_type(item, "a string"));
    *fields[index] = item.get<std::string>();
  }
  // Reached only after three valid strings: a four-element array is read fully and then refused as
  // a whole.
  if (n > 3) return Result<Command>::failure(invalid_length(n, "fewer elements in array"));
  return command;
}

}  // namespace

void describe_command_record(std::string& text) { text += "struct Command"; }

Result<Command> read_command_fields(const Json& object) {
  std::optional<std::string> id, trigger, template_text;
  // The reader holds members sorted by name, so this walk is in byte order.
  for (const auto& [name, value] : object.items()) {
    std::optional<std::string>* field = nullptr;
    // Members other than these three are skipped without error.
    if (name == "id") field = &id;
    else if (name == "trigger") field = &trigger;
    else if (name == "template") field = &template_text;
    else continue;
    // A name that reaches this check with its field already set is refused instead of overwriting
    // the earlier value.
    if (field->has_value()) return Result<Command>::failure("duplicate field `" + name + "`");
    if (!value.is_string()) return Result<Command>::failure(invalid_type(value, "a string"));
    *field = value.get<std::string>();
  }
  // Checked in fixed order, so an object lacking both id and trigger reports only id.
  if (!id) return Result<Command>::failure("missing field `id`");
  if (!trigger) return Result<Command>::failure("missing field `trigger`");
  if (!template_text) return Result<Command>::failure("missing field `template`");
  return Command{*id, *trigger, *template_text};
}

Result<Command> read_command(const Json& element) {
  if (element.is_array()) return read_command_array(element);
  if (element.is_object()) return read_command_fields(element);
  std::string expected;
  describe_command_record(expected);
  return Result<Command>::failure(invalid_type(element, expected));
}

Result<std::vector<Command>> read_command_list(const Json& value) {
  using ListResult = Result<std::vector<Command>>;
  if (!value.is_array()) return ListResult::failure(invalid_type(value, "a sequence"));
  std::vector<Command> commands;
  commands.reserve(value.size());
  for (const Json& element : value) {
    auto command = read_command(element);
    if (!command) return ListResult::failure(command.error());
    commands.push_back(std::move(command.value()));
  }
  return commands;
}

}  // namespace wendra
