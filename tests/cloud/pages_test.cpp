// The escaping default of the page templates and the form tokens of the web pages.
#include <gtest/gtest.h>

#include "cloud/form_guard.h"
#include "cloud/html_template.h"
#include "cloud/page_layout.h"
#include "cloud_fixture.h"

namespace kop::cloud::test {
namespace {

TEST(HtmlTemplate, TextIsEscapedAndOnlyRenderedMarkupGoesInAsItIs) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\" onfocus=\"x", "&quot; onfocus=&quot;x"},
      {"it's", "it&#39;s"},
      {"a & b", "a &amp; b"},
      {"&amp;", "&amp;amp;"},
      {"{{nested}}", "{{nested}}"},  // a value is never read as a template
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(R"(<p title="{{v}}">{{v}}</p>)", {{"v", c.text}}).str(),
              "<p title=\"" + c.shown + "\">" + c.shown + "</p>")
        << c.text;
  }
  const Html bold = render("<b>{{x}}</b>", {{"x", "<i>"}});
  EXPECT_EQ(render("<p>{{inner}}</p>", {{"inner", bold}}).str(), "<p><b>&lt;i&gt;</b></p>");
}

TEST(HtmlTemplate, MistakesInTheCallingCodeThrowInsteadOfLeavingHoles) {
  EXPECT_THROW(render("<p>{{missing}}</p>"), std::invalid_argument);
  EXPECT_THROW(render("<p>{{a}}</p>", {{"a", "1"}, {"typo", "2"}}), std::invalid_argument);
  EXPECT_THROW(render("<p>{{a</p>", {{"a", "1"}}), std::invalid_argument);
  EXPECT_EQ(render("{{a}}{{a}}", {{"a", "<"}}).str(), "&lt;&lt;");
}

TEST(PageLayout, EveryValueOfAPageIsEscapedAndThePolicyAllowsOnlyItsOwnStyle) {
  FieldSpec spec("Name <b>", "user\"name", "text", "username");
  spec.withValue("\"><script>").withHint("<hint>").withError("<bad>");
  const auto doc = renderDocument({"Title <x>", field(spec) + notice(PageTone::Error, "<oops>"), PageTone::Error});
  for (const char* raw : {"<x>", "<b>", "\"><script>", "<hint>", "<bad>", "<oops>", "user\"name"})
    EXPECT_EQ(doc.find(raw), std::string::npos) << raw;
  EXPECT_NE(doc.find("aria-invalid=\"true\""), std::string::npos);
  EXPECT_NE(doc.find("role=\"alert\""), std::string::npos);
  EXPECT_EQ(doc.find("http://"), doc.find("http://www.w3.org/2000/svg")) << "nothing is loaded from elsewhere";

  const auto policy = pageSecurityPolicy();
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(policy.find("style-src 'sha256-"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  EXPECT_NE(pageSecurityPolicy("http://127.0.0.1:5000").find("form-action 'self' http://127.0.0.1:5000;"),
            std::string::npos);
}

TEST(FormGuard, OnlyATokenOfThisFormThisBrowserAndThisSecretWithinItsLifetimePasses) {
  ManualClock clock;
  const std::string secret(40, 'k');
  FormGuard guard(secret, clock, 600);
  FormGuard otherSecret(std::string(40, 'j'), clock, 600);
  const auto browser = FormGuard::newBinding();
  const auto other = FormGuard::newBinding();
  const auto token = guard.issue("register", browser);
  const auto expiry = token.substr(0, token.find('.'));
  const auto mac = token.substr(token.find('.') + 1);

  struct Case {
    const char* what;
    std::string form, binding, token;
    FormCheck expected;
  };
  const Case cases[] = {
      {"its own form and browser", "register", browser, token, FormCheck::Valid},
      {"no token", "register", browser, "", FormCheck::Missing},
      {"no cookie", "register", "", token, FormCheck::Missing},
      {"another browser's cookie", "register", other, token, FormCheck::Forged},
      {"another form", "sign-in", browser, token, FormCheck::Forged},
      {"another secret", "register", browser, otherSecret.issue("register", browser), FormCheck::Forged},
      {"a moved expiry", "register", browser, std::to_string(std::stoll(expiry) + 3600) + "." + mac, FormCheck::Forged},
      {"a changed MAC", "register", browser, expiry + "." + std::string(mac.size(), 'A'), FormCheck::Forged},
      {"a cut MAC", "register", browser, expiry + "." + mac.substr(1), FormCheck::Forged},
      {"no dot", "register", browser, mac, FormCheck::Malformed},
      {"letters for expiry", "register", browser, "12ab." + mac, FormCheck::Malformed},
      {"negative expiry", "register", browser, "-5." + mac, FormCheck::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(guard.check(c.form, c.binding, c.token), c.expected) << c.what;

  clock.advance(599);
  EXPECT_EQ(guard.check("register", browser, token), FormCheck::Valid) << "still within its lifetime";
  clock.advance(1);
  EXPECT_EQ(guard.check("register", browser, token), FormCheck::Expired);
}

TEST(FormGuard, BindingsHaveTheShapeTheServerGivesThem) {
  EXPECT_TRUE(FormGuard::wellFormedBinding(FormGuard::newBinding()));
  EXPECT_NE(FormGuard::newBinding(), FormGuard::newBinding());
  EXPECT_FALSE(FormGuard::wellFormedBinding(""));
  EXPECT_FALSE(FormGuard::wellFormedBinding(std::string(43, ';')));
  EXPECT_FALSE(FormGuard::wellFormedBinding(std::string(42, 'a')));
}

}  // namespace
}  // namespace kop::cloud::test
