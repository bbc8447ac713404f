/*
 * Builds the end-of-match screen and fills it from the avatars' statistics. awake() makes sure the
 * UI nodes exist and hides them; Show() then stores the two avatar handles, works out the result,
 * checklist, ranking and MVP in turn, and writes each to its nodes. Results are kept in fields as
 * well, so describe() can report them even where a label is missing. Rows are clones of template
 * nodes, and old rows are removed before new ones are added.
 */
#include "match/end_screen.h"
#include "ui/text_keys.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "avatar/avatar_types.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "net/screen_loader.h"
#include "net/ui_clone.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

std::string upper(std::string s) {
  // toupper is undefined for negative chars, so each byte is passed as unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

// A special user gets the first entry of the special variants and anyone else the entry of their
// own variant. Without a controller or a variants table the result is empty, and a special user
// does not fall back to the regular table.
std::string headPicture(const engine::GameObject& avatarObj) {
  const auto* p = avatarObj.getComponent<avatar::PlayerControllerNet>();
  if (!p) return {};
  const economy::animatorInfo* entry = nullptr;
  if (p->isSpecialUser()) {
    if (const auto* special = p->specialTeamVariants()) entry = special->animatorLists.at(0);
  } else if (const auto* regular = p->teamVariants()) {
    entry = regular->animatorLists.at(p->variant());
  }
  return entry ? entry->iconHead : std::string();
}

void EndScreen2::describe(nlohmann::json& out) const {
  out["roleWinLoseImg"] = roleWinLoseImg;
  out["boostShown"] = boostShown;
  out["botMatchNote"] = botMatchNote;
  out["totalScore"] = totalScore;
  out["mvpShown"] = mvpShown;
  auto rows = nlohmann::json::array();
  for (const auto& r : checklist)
    rows.push_back({{"code", r.code}, {"name", r.achievementName}, {"ticked", r.ticked}, {"number", r.number}});
  out["checklist"] = rows;
  auto ranking = nlohmann::json::array();
  for (const auto& r : toDisplayGO) ranking.push_back({{"name", r.name}, {"totalPoint", r.totalPoint}});
  out["ranking"] = ranking;
}

// An empty path gives the screen's root. The node is looked up on each call, so a screen torn down
// in between yields null instead of a stale pointer.
engine::UiNode* EndScreen2::node(const std::string& relative) const {
  return ctx_.world().ui().find(std::string(kEndScreenPath) + (relative.empty() ? "" : "/" + relative));
}

void EndScreen2::awake() {
  auto& world = ctx_.world();
  net::ensureCanvas(world);
  // The layout is merged only when the screen is not there yet, so running awake() again adds no
  // second copy.
  if (!node("")) {
    if (auto st = net::mergeScreen(world, "end_screen.json", "CanvasRoot/SafeAreaUI"); !st)
      ctx_.log().warn("end screen layout: {}", st.message);
  }
  if (!node("")) {
    // Without the layout file the screen is built bare, so that the rules still have their labels.
    auto* safe = world.ui().find("CanvasRoot/SafeAreaUI");
    if (!safe) return;
    auto& root = safe->addChild("EndScreen2", engine::UiKind::Panel);
    root.addChild("RoleWinLoseImg", engine::UiKind::Image);
    auto& checklistPanel = root.addChild("ChecklistPanel", engine::UiKind::Panel);
    checklistPanel.addChild("ChecklistContent", engine::UiKind::Panel).addChild("Content", engine::UiKind::Panel);
    checklistPanel.addChild("TotalScoreText", engine::UiKind::Label);
    auto& score = root.addChild("ScorePanel", engine::UiKind::Panel);
    auto& mvp = score.addChild("PlayerMvp", engine::UiKind::Panel);
    for (const char* n : {"PlayerMvpIcon", "PlayerMvpName", "PlayerMvpScore"}) mvp.addChild(n, engine::UiKind::Label);
    mvp.setVisible(false);
    score.addChild("PlayerScoreContent", engine::UiKind::Panel).addChild("Content", engine::UiKind::Panel);
    auto& row = root.addChild("ChecklistRowTemplate", engine::UiKind::Panel);
    row.addChild("AchievementName", engine::UiKind::Label);
    row.addChild("Toggle", engine::UiKind::Toggle);
    row.addChild("Number", engine::UiKind::Label);
    // The template lives under the screen's root, so it has to be hidden or it would show as an
    // empty row.
    row.setVisible(false);
    auto& srow = root.addChild("ScoreRowTemplate", engine::UiKind::Panel);
    for (const char* n : {"PlayerIcon", "PlayerName", "ScoreText"}) srow.addChild(n, engine::UiKind::Label);
    srow.setVisible(false);
    root.addChild("BoostIcon", engine::UiKind::Image).setVisible(false);
    root.addChild("RedirectTimeText", engine::UiKind::Label);
  }
  // Applies to the merged layout and the bare one alike: the screen stays out of sight until
  // Show().
  if (auto* root = node("")) root->setVisible(false);
}

void EndScreen2::SetCountdownText(const std::string& text) {
  if (auto* n = node("RedirectTimeText")) n->text = text;
}

void EndScreen2::addChecklistRow(const ScoreChecklist& row, int index) {
  auto* tmpl = node("ChecklistRowTemplate");
  auto* parent = node("ChecklistPanel/ChecklistContent/Content");
  if (!tmpl || !parent) return;
  auto& n = net::cloneUiNode(*tmpl, *parent, "Row" + std::to_string(index));
  n.setVisible(true);
  if (auto* l = n.findChild("AchievementName")) l->text = row.achievementName;
  if (auto* t = n.findChild("Toggle")) {
    t->setVisible(row.isToogleType);
    // The tick is set without raising the toggle's change event, since no player clicked it.
    t->setIsOnWithoutNotify(row.ticked);
  }
  if (auto* num = n.findChild("Number")) {
    num->setVisible(!row.isToogleType);
    // A row with no number shows an empty label, which differs from an earned 0.
    num->text = row.hasNumber ? std::to_string(row.number) : std::string();
  }
}

// The MVP's row is created but hidden, as the MVP panel already shows that player; the index still
// counts it, so names such as Player0 follow the ranking.
void EndScreen2::addScoreRow(const PlayerTotalPointDetails& entry, int index, bool hidden) {
  auto* tmpl = node("ScoreRowTemplate");
  auto* parent = node("ScorePanel/PlayerScoreContent/Content");
  if (!tmpl || !parent) return;
  auto& n = net::cloneUiNode(*tmpl, *parent, "Player" + std::to_string(index));
  n.setVisible(!hidden);
  if (auto* l = n.findChild("PlayerName")) l->text = entry.name;
  if (auto* l = n.findChild("ScoreText")) l->text = std::to_string(entry.totalPoint);
  if (auto* l = n.findChild("PlayerIcon")) l->sprite = entry.imgIcon;
}

void EndScreen2::Show(engine::ObjectHandle localPlayer, engine::ObjectHandle mvpAvatar) {
  weAreThePlayer_ = std::move(localPlayer);
  // Must be stored before showRanking() and showMvp(), which both read it.
  playerMVPGO_ = std::move(mvpAvatar);
  const auto* gm = ctx_.controllers().get<GameManager>();
  const bool policeWon = gm && gm->policeWinning();
  if (auto* root = node("")) root->setVisible(true);

  // 1. Coin boost.
  boostShown = ctx_.world().prefs().getInt(ui::prefs::kInBoostMode) == 1;
  if (auto* b = node("BoostIcon")) b->setVisible(boostShown);
  // A match with bots pays nothing; the screen says so.
  botMatchNote = isBotMatch(ctx_.net());
  // The bare screen built in awake() has no BotMatchNote; there only the flag records it.
  if (auto* n = node("BotMatchNote")) n->setVisible(botMatchNote);

  // 2-3. The local player's result and achievements.
  checklist.clear();
  // Show() may run more than once, and rows from an earlier call would otherwise stay above the
  // new ones.
  if (auto* content = node("ChecklistPanel/ChecklistContent/Content")) content->removeAllChildren();
  const auto* me = weAreThePlayer_.get();
  const auto* stats = me ? me->getComponent<avatar::PlayerStatisticNet>() : nullptr;
  if (me) {
    const bool iAmPolice = isOnSide(*me, E_Team::POLICE);
    // Equal flags mean a win: police with policeWon true, or a robber with policeWon false.
    const bool myTeamWon = iAmPolice == policeWon;
    roleWinLoseImg = iAmPolice ? (policeWon ? "policeWin" : "policeLose") : (policeWon ? "robberLose" : "robberWin");
    if (auto* img = node("RoleWinLoseImg")) img->sprite = "ui/" + roleWinLoseImg;
    // The banner's caption, for screens drawn without the banner pictures.
    if (auto* caption = node("RoleWinLoseImg/ResultText"))
      caption->text = ctx_.text().text(myTeamWon ? ui::TextKeys::kYOUWIN : ui::TextKeys::kYOULOSE);
    buildChecklist(stats, iAmPolice, myTeamWon);
  }
  for (size_t i = 0; i < checklist.size(); ++i) addChecklistRow(checklist[i], static_cast<int>(i));

  // 4-5. Ranking and MVP.
  showRanking();
  // The total is read from the statistics and not summed from the checklist rows.
  totalScore = stats ? stats->totalPoint : 0;
  if (auto* l = node("ChecklistPanel/TotalScoreText")) l->text = std::to_string(totalScore);
  showMvp();
}

// The side's own achievements as tick boxes, then the shared ones with what each earned.
void EndScreen2::buildChecklist(const avatar::PlayerStatisticNet* stats, bool iAmPolice, bool myTeamWon) {
  const auto& table = ctx_.catalogs().achievements;
  const auto& side = iAmPolice ? table.policeAchievements : table.robberAchievements;
  for (const auto& e : side) {
    // Boxes start unticked, and a code without a branch below, or a player without statistics,
    // leaves them so.
    ScoreChecklist row{e.name, upper(e.achievementName), true, false, false, 0};
    if (stats) {
      if (e.name == "PA01")
        row.ticked = stats->outstandingOfficer;
      else if (e.name == "PA02")
        row.ticked = stats->undercover;
      else if (e.name == "PA03")
        row.ticked = stats->redHanded;
      else if (e.name == "RA01")
        row.ticked = stats->moreKeshForMe;
      else if (e.name == "RA02")
        row.ticked = stats->inmatesForLife;
      else if (e.name == "RA03")
        row.ticked = stats->catchMeIfYouCan;
    }
    checklist.push_back(row);
  }
  for (const auto& e : table.bothAchievements) {
    if (e.name == "BA04" && !myTeamWon) continue;  // no team-victory row for the losing side
    // BA01, BA02, BA03 and BA05 multiply the table's points by a count: 5 points and 3 hits give
    // 15. BA04 takes teamVictory as it stands. Without statistics, or for a code not listed, the
    // number is left blank.
    ScoreChecklist row{e.name, upper(e.achievementName), false, false, true, 0};
    if (!stats)
      row.hasNumber = false;
    else if (e.name == "BA01")
      row.number = e.point * stats->sharpShooterHit;
    else if (e.name == "BA02")
      row.number = e.point * stats->slipHereSlipThereHit;
    else if (e.name == "BA03")
      row.number = e.point * stats->veryCoolPromotion;
    else if (e.name == "BA04")
      row.number = stats->teamVictory;
    else if (e.name == "BA05")
      row.number = e.point * stats->cantResistTheShiny;
    else
      row.hasNumber = false;
    checklist.push_back(row);
  }
}

// Police, then robbers, each side in the order of its avatars' view ids; stable by points. The scene's own
// order is the order this client happened to create the copies in, which differs between clients, so players
// with equal points would stand in another order on every screen.
void EndScreen2::showRanking() {
  toSortGO.clear();
  const auto viewId = [](const engine::GameObject* o) {
    const auto* v = o->getComponent<client::NetView>();
    return v ? v->viewId() : 0;
  };
  for (E_Team side : {E_Team::POLICE, E_Team::ROBBER}) {
    // Sorting each side before appending it keeps police ahead of robbers in toSortGO, which later
    // decides ties.
    auto avatars = sideAvatars(ctx_.world(), side);
    std::stable_sort(avatars.begin(), avatars.end(),
                     [&](const auto* a, const auto* b) { return viewId(a) < viewId(b); });
    for (auto* o : avatars) {
      const auto* s = o->getComponent<avatar::PlayerStatisticNet>();
      const auto* v = o->getComponent<client::NetView>();
      // The entry keeps a handle, not the raw pointer, because the avatar may be destroyed while
      // the list lives on.
      toSortGO.push_back({v ? v->ownerNickname() : std::string(), headPicture(*o), o->handle(), s ? s->totalPoint : 0});
    }
  }
  toDisplayGO = toSortGO;
  // With police on 10 and 30 and robbers on 30 and 5, the order is police 30, robber 30, police
  // 10, robber 5. The comparison must stay a strict >, since >= would break the sort's ordering
  // rule.
  std::stable_sort(toDisplayGO.begin(), toDisplayGO.end(),
                   [](const auto& a, const auto& b) { return a.totalPoint > b.totalPoint; });
  if (auto* content = node("ScorePanel/PlayerScoreContent/Content")) content->removeAllChildren();
  // Checked for null below: without that, an entry whose avatar is gone would match a missing MVP
  // and its row would be hidden.
  const auto* mvp = playerMVPGO_.get();
  for (size_t i = 0; i < toDisplayGO.size(); ++i)
    addScoreRow(toDisplayGO[i], static_cast<int>(i), mvp && toDisplayGO[i].playerGO.get() == mvp);
}

void EndScreen2::showMvp() {
  const auto* mvp = playerMVPGO_.get();
  auto* panel = node("ScorePanel/PlayerMvp");
  mvpShown = false;
  // Hiding first clears the MVP of an earlier call when there is none now.
  if (panel) panel->setVisible(false);
  if (mvp && panel) {
    const auto* s = mvp->getComponent<avatar::PlayerStatisticNet>();
    const auto* v = mvp->getComponent<client::NetView>();
    if (auto* i = panel->findChild("PlayerMvpIcon")) i->sprite = headPicture(*mvp);
    if (auto* l = panel->findChild("PlayerMvpScore")) l->text = std::to_string(s ? s->totalPoint : 0);
    if (auto* l = panel->findChild("PlayerMvpName")) l->text = v ? v->ownerNickname() : std::string();
    panel->setVisible(true);
    mvpShown = true;
  }
}

}  // namespace kop::match
