/*
 * Answers the two theme commands itself and passes other requests to the next handler in the
 * chain. A request answered here gets exactly one reply, JSON or error, and handle then returns
 * true.
 */
#include <app/builtin_commands.hpp>

#include <app/theme.hpp>

#include <nlohmann/json.hpp>

namespace velmorine::app {
namespace {

class BuiltinCommands final : public platform::InvokeHandler {
 public:
  BuiltinCommands(App& app, std::shared_ptr<platform::InvokeHandler> next) : app_(app), next_(std::move(next)) {}

  bool handle(platform::InvokeRequest& request) override {
    if (request.command == "get_theme") {
      request.reply->json(get_theme());
      return true;
    }
    if (request.command == "set_theme") {
      // With exceptions turned off, a malformed payload parses to a discarded value, which is not
      // an object and so gets the missing-key error.
      auto args = nlohmann::json::parse(request.payload, nullptr, false);
      std::string error;
      if (!args.is_object() || !args.contains("theme")) {
        error = "invalid args `theme` for command `set_theme`: command set_theme missing required key theme";
      } else {
        // The reader takes JSON text, so the member is written out again: a string arrives with
        // its quotes.
        auto theme = theme_from_json_value(args["theme"].dump());
        if (theme) {
          request.reply->json(set_theme(app_.shell, *theme));
          return true;
        }
        error = "invalid args `theme` for command `set_theme`: " + theme.error();
      }
      request.reply->error(nlohmann::json(error).dump());
      return true;
    }
    // Without a next handler the result is false and no reply has been sent.
    return next_ && next_->handle(request);
  }

 private:
  App& app_;
  std::shared_ptr<platform::InvokeHandler> next_;
};

}  // namespace

std::shared_ptr<platform::InvokeHandler> make_builtin_commands(App& app, std::shared_ptr<platform::InvokeHandler> next) {
  return std::make_shared<BuiltinCommands>(app, std::move(next));
}

}  // namespace velmorine::app
