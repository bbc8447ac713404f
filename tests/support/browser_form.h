#pragma once
// Sends a form of the server's web pages the way a browser does: open the page, keep the cookie it sets,
// post the fields together with the page's form token.
#include <string>

#include <httplib.h>

namespace kop::test {

struct OpenedForm {
  int status = 0;
  std::string cookie;     // "kop_form=..." when the page set one
  std::string formToken;  // the value of the page's hidden form_token field
};

inline OpenedForm openForm(httplib::Client& client, const std::string& pagePath) {
  OpenedForm form;
  auto page = client.Get(pagePath.c_str());
  if (!page) return form;
  form.status = page->status;
  const auto cookie = page->get_header_value("Set-Cookie");
  form.cookie = cookie.substr(0, cookie.find(';'));
  const std::string marker = "name=\"form_token\" value=\"";
  const auto at = page->body.find(marker);
  if (at != std::string::npos) {
    const auto start = at + marker.size();
    form.formToken = page->body.substr(start, page->body.find('"', start) - start);
  }
  return form;
}

// `fields` is URL-encoded ("a=1&b=2"); the form token is added.
inline httplib::Result postForm(httplib::Client& client, const OpenedForm& form, const std::string& action,
                                const std::string& fields) {
  httplib::Headers headers;
  if (!form.cookie.empty()) headers.emplace("Cookie", form.cookie);
  return client.Post(action.c_str(), headers,
                     fields + "&form_token=" + httplib::detail::encode_query_param(form.formToken),
                     "application/x-www-form-urlencoded");
}

inline httplib::Result sendForm(httplib::Client& client, const std::string& pagePath, const std::string& action,
                                const std::string& fields) {
  return postForm(client, openForm(client, pagePath), action, fields);
}

}  // namespace kop::test
