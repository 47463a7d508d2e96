/*
 * Copies what the shell passed when creating an environment into an EnvironmentRecord: the two
 * folders, the additional browser arguments and language from the options object, and the custom
 * scheme registrations reached through ICoreWebView2EnvironmentOptions4. Every string the options
 * return is turned into UTF-8 and freed with CoTaskMemFree, and every registration read is
 * released. A getter that fails leaves its field unset or at its default rather than failing the
 * whole read.
 */
#include "environment_options.hpp"

#include "text.hpp"

namespace fake_webview2 {
namespace {

// Takes an out-string the callee allocated with CoTaskMemAlloc.
std::optional<std::string> take_string(HRESULT result, LPWSTR value) {
  // Empty when the call failed or gave null; the value is freed in every case, and CoTaskMemFree
  // accepts null.
  std::optional<std::string> text;
  if (SUCCEEDED(result) && value) text = to_utf8(value);
  CoTaskMemFree(value);
  return text;
}

CustomScheme read_scheme(ICoreWebView2CustomSchemeRegistration* registration) {
  CustomScheme scheme;
  LPWSTR name = nullptr;
  // The call first: an argument list does not fix the order in which `name` is read.
  HRESULT named = registration->get_SchemeName(&name);
  // A scheme whose name cannot be read is still kept, with an empty name.
  scheme.scheme = take_string(named, name).value_or("");
  BOOL flag = FALSE;
  if (SUCCEEDED(registration->get_TreatAsSecure(&flag))) scheme.treat_as_secure = flag;
  flag = FALSE;
  if (SUCCEEDED(registration->get_HasAuthorityComponent(&flag))) scheme.has_authority = flag;
  UINT32 count = 0;
  LPWSTR* origins = nullptr;
  // Each origin string and then the array itself are freed, since the caller owns both.
  if (SUCCEEDED(registration->GetAllowedOrigins(&count, &origins)) && origins) {
    for (UINT32 index = 0; index < count; ++index) {
      scheme.allowed_origins.push_back(to_utf8(origins[index]));
      CoTaskMemFree(origins[index]);
    }
    CoTaskMemFree(origins);
  }
  return scheme;
}

}  // namespace

EnvironmentRecord read_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                                   ICoreWebView2EnvironmentOptions* options) {
  EnvironmentRecord record;
  if (browser_folder) record.browser_folder = to_utf8(browser_folder);
  if (user_data_folder) record.user_data_folder = to_utf8(user_data_folder);
  // Without an options object only the folders are recorded.
  if (!options) return record;
  LPWSTR text = nullptr;
  HRESULT read = options->get_AdditionalBrowserArguments(&text);
  record.additional_arguments = take_string(read, text);
  // Reset so that a Language getter that fails without writing leaves null, which take_string
  // treats as absent, instead of the already freed arguments pointer.
  text = nullptr;
  read = options->get_Language(&text);
  record.language = take_string(read, text);

  ICoreWebView2EnvironmentOptions4* schemes_options = nullptr;
  if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                        reinterpret_cast<void**>(&schemes_options)))) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    if (SUCCEEDED(schemes_options->GetCustomSchemeRegistrations(&count, &registrations)) && registrations) {
      for (UINT32 index = 0; index < count; ++index) {
        // Null entries are skipped and not released.
        if (!registrations[index]) continue;
        record.custom_schemes.push_back(read_scheme(registrations[index]));
        registrations[index]->Release();
      }
      CoTaskMemFree(registrations);
    }
    schemes_options->Release();
  }
  return record;
}

}  // namespace fake_webview2
