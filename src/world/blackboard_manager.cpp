/*
 * Runs the chat of the map's blackboard: it builds the panel and the lines in the map, sends what
 * the player types and writes arriving messages into both. SendChat only cleans, stamps and sends;
 * the sender's own line comes back through CreateChat like everyone else's. CreateChat checks a
 * line, puts it into board_ and then redraws the panel's history and the map lines from there, so
 * board_ is the one source for both. awake must come first, as it adds the view, the operations,
 * the word list and the objects the rest looks up.
 */
#include "world/blackboard_manager.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "account/bad_word_filter.h"
#include "avatar/avatar_operations.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/notifications.h"
#include "ui/audio_manager.h"
#include "ui/sound_names.h"
#include "ui/text_keys.h"
#include "world/world_calls.h"
#include "world/world_operations.h"

namespace kop::world {
namespace {

constexpr float kLineSpacing = 0.3f;
constexpr float kBoardTextSize = 0.2f;            // world units: three lines fit the board's green
constexpr std::size_t kBoardLineCharacters = 20;  // what the board in the map shows of a line, within its width
constexpr Vec3 kBoardTop{0, 0.5f, 0};             // the first line, from the board's centre
// How far a line's own stamp may lie from the server's relay time: latency and the clock estimate's error.
constexpr double kMaxStampSkew = 10.0;

// Both anchors sit on one point and the pivot is the centre, so `pos` is the offset of the node's
// centre from that point of the parent. With anchor {0.5, 1} and pos {0, -34}, a node 44 high
// reaches from 12 to 56 units below the parent's top edge.
engine::UiNode& child(engine::UiNode& parent, const char* name, engine::UiKind kind, Vec2 pos, Vec2 size,
                      Vec2 anchor = {0.5f, 0.5f}) {
  auto& n = parent.addChild(name, kind);
  n.rect.anchorMin = anchor;
  n.rect.anchorMax = anchor;
  n.rect.pivot = {0.5f, 0.5f};
  n.rect.position = pos;
  n.rect.size = size;
  return n;
}

}  // namespace

BlackboardManager::BlackboardManager(client::ClientContext& ctx) : ctx_(ctx) {}

BlackboardManager::~BlackboardManager() {
  if (registered_) ctx_.controllers().unregisterInstance<BlackboardManager>(this);
}

client::NetView* BlackboardManager::view() const { return gameObject().getComponent<client::NetView>(); }

void BlackboardManager::describe(nlohmann::json& out) const {
  auto& history = out["history"] = nlohmann::json::array();
  for (const auto& row : board_.history())
    history.push_back({{"playerName", row.playerName}, {"chatText", row.chatText}});
  auto& lines = out["board"] = nlohmann::json::array();
  for (int i = 0; i < comms::kBoardLines; ++i)
    lines.push_back({{"shown", board_.lineShown(i)},
                     {"playerName", board_.line(i).playerName},
                     {"chatText", board_.line(i).chatText}});
  out["currentIndex"] = board_.currentIndex();
  out["panelOpen"] = panelOpen();
  out["refused"] = refused_;
}

void BlackboardManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "BlackboardManager");
  // The view must exist before the RPC can be bound to it; the other methods find it again through
  // view().
  auto& v = ctx_.addSceneView(gameObject(), kBlackboardViewId);
  v.registerRpc(calls::kCreateChat, this, &BlackboardManager::CreateChat);
  auto& operations = ctx_.world().ops();
  operations.addSimple(
      avatar::ops::kBlackboardChatOpen, [this] { ShowBlackboardUI(); }, handle());
  operations.addSimple(
      ops::kBlackboardChatSend, [this] { SendChat(); }, handle());
  badWords_ = account::readWordLines(ctx_.world().contentPath("names/badwords.txt").string());
  buildPanel();
  buildBoardLines();
}

void BlackboardManager::buildPanel() {
  auto* safeArea = ctx_.world().ui().find("CanvasRoot/SafeAreaUI");
  // A panel that is already there is kept, which prevents a second one under the same name.
  // Without the safe area nothing is built, and the lookups by path elsewhere allow for a missing
  // panel.
  if (!safeArea || safeArea->findChild("BlackboardChat")) return;
  auto& panel = child(*safeArea, "BlackboardChat", engine::UiKind::Panel, {0, 0}, {760, 470});
  panel.sprite = "ui/panel";
  panel.sortingOrder = 20;
  panel.setVisible(false);
  auto& title = child(panel, "Title", engine::UiKind::Label, {0, -34}, {700, 44}, {0.5f, 1});
  title.text = std::string(ui::TextKeys::kBLACKBOARD.text());
  auto& list = child(panel, "HistoryList", engine::UiKind::ScrollList, {0, 12}, {700, 300});
  auto& content = child(list, "Content", engine::UiKind::Panel, {0, 0}, {700, 300});
  content.rect.anchorMin = {0, 1};
  content.rect.anchorMax = {1, 1};
  content.rect.pivot = {0.5f, 1};
  content.rect.size = {0, 0};
  auto& input = child(panel, "InputChat", engine::UiKind::InputField, {-80, 44}, {520, 52}, {0.5f, 0});
  input.characterLimit = static_cast<int>(comms::kMaxChatCharacters);
  auto& send = child(panel, "ButtonSend", engine::UiKind::Button, {240, 44}, {140, 52}, {0.5f, 0});
  send.sprite = "ui/button_normal";
  send.text = std::string(ui::TextKeys::kSEND.text());
  send.clickOperation = std::string(ops::kBlackboardChatSend.text());
  auto& close = child(panel, "ButtonClose", engine::UiKind::Button, {-36, -34}, {52, 52}, {1, 1});
  close.sprite = "ui/button_normal";
  close.text = "X";
  // Closing reuses the opening operation, since ShowBlackboardUI toggles.
  close.clickOperation = std::string(avatar::ops::kBlackboardChatOpen.text());
}

// The three lines written on the board in the map, each with a name text (first child) and a message text.
void BlackboardManager::buildBoardLines() {
  auto& world = ctx_.world();
  engine::GameObject* board = nullptr;
  // In both loops the last match wins, and a decoration named "Blackboard stand" takes precedence
  // over an object found by the first tag. With neither, the lines hang at this object's own
  // position.
  for (auto* o : world.findAllByTag("Blackboard", true)) board = o;
  for (auto* o : world.findAllByTag("Decoration", true))
    if (o->name() == "Blackboard stand") board = o;
  const Vec3 at = board ? board->position() : gameObject().position();
  for (int i = 0; i < comms::kBoardLines; ++i) {
    auto& line = world.create("chatSlot0" + std::to_string(i + 1), &gameObject());
    // The lines step down by 0.3 from 0.5 above the centre: 0.5, 0.2, then -0.1.
    line.setPosition(at + kBoardTop - Vec3{0, kLineSpacing * static_cast<float>(i), 0});
    // The name text keeps the writer; the board itself shows one short "NAME: message" per line, which fits
    // the board's width, so only the message text is drawn.
    auto& name = world.create("Name", &line);
    name.addComponent<avatar::WorldText>().setEnabled(false);
    auto& message = world.create("Message", &line);
    auto& chalk = message.addComponent<avatar::WorldText>();
    chalk.color = engine::Color::rgba8(250, 250, 240, 255);
    chalk.size = kBoardTextSize;
    chalk.stack = false;
    // Hidden until showBoard has a message for it. showBoard relies on the child order made here:
    // 0 is the name, 1 the message.
    line.setActive(false);
    chatSlots_.push_back(line.handle());
  }
}

bool BlackboardManager::panelOpen() const {
  auto* panel = ctx_.world().ui().find(kBlackboardPanelPath);
  return panel && panel->visible();
}

void BlackboardManager::ShowBlackboardUI() {
  if (auto* panel = ctx_.world().ui().find(kBlackboardPanelPath)) panel->setVisible(!panel->visible());
}

// Unlike ShowBlackboardUI this does not open a closed panel, so it can be called in either state.
void BlackboardManager::closePanel() {
  if (auto* panel = ctx_.world().ui().find(kBlackboardPanelPath); panel && panel->visible()) panel->setVisible(false);
}

// Masks before cutting: a forbidden word that straddles the length limit is still matched whole,
// where cutting first would leave a fragment the list does not know.
std::string BlackboardManager::cleanText(const std::string& text) const {
  return comms::inertChatText(comms::maskWords(text, badWords_), comms::kMaxChatCharacters);
}

void BlackboardManager::SendChat() {
  auto* input = ctx_.world().ui().find(std::string(kBlackboardPanelPath) + "/InputChat");
  const std::string text = input ? input->inputText() : std::string();
  if (text.empty()) {
    net::notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kTYPESOMETHING));
    return;
  }
  auto* v = view();
  // Without a view nothing is sent and the typed text stays in the field, which is cleared only
  // after the call.
  if (!v) return;
  v->rpc(calls::kCreateChat, net::RpcTarget::AllBuffered, ctx_.net().nickname(), cleanText(text),
         static_cast<float>(ctx_.net().serverTime()));
  input->setInputText({});
}

// Runs for live and replayed messages alike. Both checks come before any change to board_, so a
// refused line alters neither display and only raises refused_.
void BlackboardManager::CreateChat(const std::string& sender, const std::string& chat, float sentAt) {
  auto* v = view();
  const int actor = v ? v->rpcSender() : 0;
  // Every client but the sender reads the same relay time, a late joiner's replay too, so all drop the same
  // lines; the sender's own estimate is the stamp itself.
  const double relayed = v ? v->rpcServerTime() : sentAt;
  // The limit is inclusive: with a relay time of 100, stamps from 90 to 110 pass and 111 is
  // refused. The check below stops at a bad stamp, so such a line never reaches the count of the
  // sender's share.
  const bool stampHonest = std::abs(static_cast<double>(sentAt) - relayed) <= kMaxStampSkew;
  // Over the sender's share (counted on the stamps, which every client reads alike): dropped everywhere.
  if (!stampHonest || !received_.allow(std::to_string(actor), sentAt)) {
    ++refused_;
    return;
  }
  // The room's nickname for the actor goes before the name carried in the message; `sender` serves
  // only when the room has no such player or no nickname for them.
  const auto* player = actor > 0 ? ctx_.net().player(actor) : nullptr;
  const std::string& name = player && !player->nickname.empty() ? player->nickname : sender;
  const auto write = board_.add(name, cleanText(chat), comms::ChatOrder{sentAt, actor});
  showHistory();
  // Only the client that owns the view plays the sounds, whoever wrote the line.
  const bool owner = v && v->isMine();
  if (owner) ctx_.audio().PlaySound(ui::Sounds::kBoardWrite);
  if (write == comms::BoardWrite::Wiped && owner) ctx_.audio().PlaySound(ui::Sounds::kBoardErase);
  showBoard();
}

// A line may land before others already listed, so the list is written again from the board's history.
void BlackboardManager::showHistory() {
  auto* content = ctx_.world().ui().find(std::string(kBlackboardPanelPath) + "/HistoryList/Content");
  if (!content) return;
  while (content->childCount() > 0) content->removeChild(*content->child(0));
  for (const auto& row : board_.history()) addHistoryRow(*content, row);
}

void BlackboardManager::addHistoryRow(engine::UiNode& content, const comms::BlackboardRow& row) {
  auto& r = content.addChild("BlackboardChat", engine::UiKind::Panel);
  r.rect.anchorMin = {0, 1};
  r.rect.anchorMax = {1, 1};
  r.rect.pivot = {0.5f, 1};
  r.rect.size = {0, 34};
  // Both labels are placed by their centre from the row's left edge: the name covers 5 to 175 and
  // the text 190 to 690, inside the list's 700 units.
  auto& name = child(r, "playerName", engine::UiKind::Label, {90, 0}, {170, 34}, {0, 0.5f});
  name.text = row.playerName;
  name.color = engine::Color::rgba8(255, 236, 150, 255);
  auto& text = child(r, "chatText", engine::UiKind::Label, {440, 0}, {500, 34}, {0, 0.5f});
  text.text = row.chatText;
}

void BlackboardManager::showBoard() {
  for (int i = 0; i < comms::kBoardLines && i < static_cast<int>(chatSlots_.size()); ++i) {
    // The handle gives null once the line object is gone.
    auto* line = chatSlots_[static_cast<size_t>(i)].get();
    if (!line) continue;
    line->setActive(board_.lineShown(i));
    if (auto* name = line->child(0) ? line->child(0)->getComponent<avatar::WorldText>() : nullptr)
      name->text = board_.line(i).playerName;
    // The name counts towards the 20 characters: a name of 12 and the separator take 14, which
    // leaves 6 for the message.
    if (auto* message = line->child(1) ? line->child(1)->getComponent<avatar::WorldText>() : nullptr)
      message->text =
          comms::inertChatText(board_.line(i).playerName + ": " + board_.line(i).chatText, kBoardLineCharacters);
  }
}

}  // namespace kop::world
