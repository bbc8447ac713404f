// Each misuse below must be refused by the compiler; the names tests compile this file once per KOP_CASE
// and expect that case's diagnostic. KOP_CASE 0 is the correct use and must compile.
#include "client/net_view.h"
#include "engine/operations.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"

namespace calls {
#define KOP_PROBE_CALLS(X) X(Fall, float) X(Caught)
KOP_PROBE_CALLS(KOP_DECLARE_REMOTE_CALL)
}  // namespace calls

struct Avatar : kop::engine::Component {
  std::string_view typeName() const override { return "Avatar"; }
  void Fall(float) {}
  void FallFor(int) {}
  void Caught() {}
};

void use(kop::client::NetView& view, Avatar& avatar, kop::ui::AudioManager& audio, kop::ui::Localisation& texts) {
#if KOP_CASE == 0
  view.registerRpc(calls::kFall, &avatar, &Avatar::Fall);
  view.rpc(calls::kFall, kop::net::RpcTarget::All, 2.0f);
  view.rpcTo(calls::kCaught, 3);
  audio.PlaySound(kop::ui::Sounds::kDash);
  (void)texts.text(kop::ui::TextKeys::kSTART);
#elif KOP_CASE == 1  // a misspelt call
  view.rpc(calls::kFal, kop::net::RpcTarget::All, 2.0f);
#elif KOP_CASE == 2  // a handler whose parameters differ from the declaration
  view.registerRpc(calls::kFall, &avatar, &Avatar::FallFor);
#elif KOP_CASE == 3  // an argument of another kind than declared
  view.rpc(calls::kFall, kop::net::RpcTarget::All, "far");
#elif KOP_CASE == 4  // an argument too many
  view.rpcTo(calls::kCaught, 3, 1);
#elif KOP_CASE == 5  // a sound name made outside its table
  audio.PlaySound(kop::ui::SoundName("PS_UI_Dash"));
#elif KOP_CASE == 6  // a text key made outside its table
  (void)texts.text(kop::ui::TextKey("START"));
#endif
  (void)view, (void)avatar, (void)audio, (void)texts;
}
