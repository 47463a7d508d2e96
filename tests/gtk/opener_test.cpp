// Opening addresses for the pages: the four allowed schemes only, and the link-click script.
#include <gtest/gtest.h>

#include "tests/gtk/shell_harness.hpp"

namespace wendra::shell_test {

// Each address is sent from main to open_url. ok must match the expected outcome, and the recorded
// opens must be exactly that address or nothing. The rejected cases show that http and https need
// "//" after the colon, that the scheme match is case-sensitive, and that file, javascript and the
// app's own scheme are refused.
TEST(Opener, OpensWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/desktop-auth?x=1", true},
      {"http://localhost:3000/", true},
      {"mailto:someone@example.com", true},
      {"tel:+5511999999999", true},
      {"file:///etc/passwd", false},
      {"https:example.com", false},
      {"http:/example.com", false},
      {"javascript:alert(1)", false},
      {"wendra://auth?code=1", false},
      {"HTTPS://EXAMPLE.COM", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.url);
    // Clears the record so that each case sees only its own opens.
    forget_opened_urls();
    Json outcome = invoke_from("main", "plugin:opener|open_url", {{"url", test.url}});
    EXPECT_EQ(outcome["ok"], test.opened) << outcome;
    EXPECT_EQ(opened_urls(), test.opened ? std::vector<std::string>{test.url} : std::vector<std::string>{});
  }
}

// Clicks a link made for the case; reports whether the click was cancelled. A listener added
// after the shell's keeps the view from navigating away.
Json click(const std::string& setup, const std::string& init) {
  // Setup fills a fresh area, and the click goes to the element marked data-click or else the
  // first link. The window listener records whether the click was already cancelled and then
  // cancels it itself. The 50 ms wait gives the shell time to act before opened_urls is read.
  return page_eval("main", R"JS(
    const area = document.createElement('div');
    document.body.appendChild(area);
    )JS" + setup + R"JS(
    const target = area.querySelector('[data-click]') || area.querySelector('a');
    let cancelled = null;
    const after = (event) => { cancelled = event.defaultPrevented; event.preventDefault(); };
    window.addEventListener('click', after);
    target.dispatchEvent(new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, composed: true}, )JS" +
                               init + R"JS()));
    window.removeEventListener('click', after);
    area.remove();
    await new Promise((resolve) => setTimeout(resolve, 50));
    return cancelled;
  )JS");
}

// An address opens only for a target="_blank" link or a ctrl or shift click, with the primary
// button and an http, https, mailto or tel address. Alt, meta, the middle button, a page that
// cancelled the click, other schemes and a link with no address open nothing.
TEST(Opener, LinkClickScriptOpensNewWindowLinksExternally) {
  struct Case {
    const char* name;
    const char* setup;
    const char* init;
    const char* opened;  // nullptr: nothing
  };
  const Case cases[] = {
      {"blank https", "area.innerHTML = '<a href=\"https://example.com/a\" target=\"_blank\">x</a>';", "{}",
       "https://example.com/a"},
      {"ctrl http", "area.innerHTML = '<a href=\"http://example.com/b\">x</a>';", "{ctrlKey: true}",
       "http://example.com/b"},
      {"shift mailto", "area.innerHTML = '<a href=\"mailto:a@example.com\">x</a>';", "{shiftKey: true}",
       "mailto:a@example.com"},
      {"blank tel", "area.innerHTML = '<a href=\"tel:+123\" target=\"_blank\">x</a>';", "{}", "tel:+123"},
      {"inside the link",
       "area.innerHTML = '<a href=\"https://example.com/c\" target=\"_blank\"><span data-click>x</span></a>';", "{}",
       "https://example.com/c"},
      {"plain click", "area.innerHTML = '<a href=\"https://example.com/d\">x</a>';", "{}", nullptr},
      {"alt", "area.innerHTML = '<a href=\"https://example.com/e\" target=\"_blank\">x</a>';", "{altKey: true}",
       nullptr},
      {"meta", "area.innerHTML = '<a href=\"https://example.com/f\" target=\"_blank\">x</a>';", "{metaKey: true}",
       nullptr},
      {"middle button", "area.innerHTML = '<a href=\"https://example.com/g\" target=\"_blank\">x</a>';", "{button: 1}",
       nullptr},
      {"page cancelled it",
       "area.innerHTML = '<a href=\"https://example.com/h\" target=\"_blank\">x</a>';"
       "area.addEventListener('click', (e) => e.preventDefault());",
       "{}", nullptr},
      {"file scheme", "area.innerHTML = '<a href=\"file:///etc/hosts\" target=\"_blank\">x</a>';", "{}", nullptr},
      {"ftp scheme", "area.innerHTML = '<a href=\"ftp://example.com/\" target=\"_blank\">x</a>';", "{}", nullptr},
      {"no address", "area.innerHTML = '<a target=\"_blank\">x</a>';", "{}", nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    forget_opened_urls();
    Json cancelled = click(test.setup, test.init);
    if (test.opened) {
      // When the shell opens the address, it must also have cancelled the click so the view does
      // not follow it.
      EXPECT_EQ(cancelled, true);
      EXPECT_EQ(opened_urls(), std::vector<std::string>{test.opened});
    } else {
      EXPECT_TRUE(opened_urls().empty());
    }
  }
  // After every case, main is still on its own page, so no click navigated it away.
  EXPECT_EQ(page_eval("main", "return location.href;"), "wendra-app://localhost/index.html");
}

}  // namespace wendra::shell_test
