/*
 * Lets avatar code question and drive the match through the avatar::MatchPort interface alone,
 * without knowing GameManager. The object registers itself with the context when built and
 * withdraws when destroyed, so the context and the controller it refers to must outlive it. Its
 * overrides are questions answered at once, actions carried out on this client, and reports of
 * events that are passed on as remote calls.
 */
#pragma once
// MatchPortAdapter: the avatar's view of the match controller (avatar::MatchPort), answered from the
// GameManager of the scene. It lives on the controller's object and is the context's MatchPort while it does.
#include "avatar/match_port.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client

namespace kop::match {

class GameManager;

class MatchPortAdapter final : public engine::Component, public avatar::MatchPort {
 public:
  MatchPortAdapter(client::ClientContext& ctx, GameManager& gm);
  ~MatchPortAdapter() override;
  std::string_view typeName() const override { return "MatchPortAdapter"; }

  bool gameStarted() const override;
  bool gameEnded() const override;
  bool moneyBagTaken() const override;
  bool matchSettled() const override;
  bool uiMode() const override;
  Vec3 jailPoint() const override;
  engine::GameObject* hologram(avatar::E_Team side) const override;
  void refreshSlots(float delay) override;
  void closeSlotMenus() override;
  void takeSide(avatar::E_Team side) override;
  void leaveRoom() override;
  void requestRestartFromMaster() override;
  void announceMasterAvatar(const std::string& nickname) override;
  void ownAvatarStarted() override;
  void setHostAlone(bool alone) override;
  void bagPickedUp(const std::string& robberName) override;
  void bagPassed() override;
  void carryStarted() override;
  void carryStopped() override;
  void carrierCaught() override;
  void robberJailed() override;
  void bagLost() override;
  void robberCaught(const std::string& officerName, const std::string& robberName) override;
  void robberRescued(const std::string& robberName, const std::string& saviourName) override;
  void robberPickedLock(const std::string& robberName) override;
  void checkCaughtCountAfter(float delay) override;
  bool payLocalPlayer(int amount) override;

 private:
  // Null while the controller's object has no NetView; the event reports then send nothing.
  client::NetView* view() const;
  client::ClientContext& ctx_;
  GameManager& gm_;
  // Result of the registration in the constructor; when false the destructor has nothing to
  // withdraw.
  bool registered_ = false;
};

}  // namespace kop::match
