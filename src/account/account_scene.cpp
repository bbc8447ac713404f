/*
 * Attaches the account features to a client in three steps: the profile cache for the client, then
 * the controllers and screens of the menu scene, then those of a map scene. The content options
 * choose what is added: signIn covers the account controllers and their layouts, feeds covers the
 * news, update and billboard parts, and the tutorial and snowfall are added whatever the options
 * say. Within the menu the order matters, since layouts are merged under the canvas and
 * controllers look up nodes of those layouts.
 */
#include "account/account_scene.h"

#include <spdlog/spdlog.h>

#include "account/bad_word_filter.h"
#include "account/billboard_ads.h"
#include "account/birth_date_form.h"
#include "account/loading_manager.h"
#include "account/login_account.h"
#include "account/login_manager.h"
#include "account/menu_paths.h"
#include "account/news_menu.h"
#include "account/player_data_manager.h"
#include "account/snow_fall.h"
#include "account/update_checker.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "net/screen_loader.h"
#include "net/tutorial_slide.h"

namespace kop::account {

// Called for its effect alone: the returned cache is dropped here, and later callers reach it
// through userData(ctx) again.
void registerAccountContent(client::ClientContext& ctx) { userData(ctx); }

void setUpAccountMenuScene(client::ClientContext& ctx) {
  const auto& with = ctx.content().options;
  auto& world = ctx.world();
  // Comes before the merge below, which hangs the sign-in layout under a path that starts at the
  // canvas root.
  net::ensureCanvas(world);
  if (with.signIn) {
    // A failed merge is logged and setup goes on, so the controllers below are still created and
    // have to cope with absent nodes.
    if (auto st = net::mergeScreen(world, "sign_in.json", "CanvasRoot/SafeAreaUI"); !st)
      ctx.log().error("sign-in layout: {}", st.message);
    setUpBirthDateForm(ctx);
    auto& obj = world.create("LoginManager");
    obj.addComponent<LoginManager>(ctx);
    obj.addComponent<LoadingManager>(ctx);
    obj.addComponent<HideOnGuestAccount>(ctx);
    // Added after the layout because the filter looks for the name field once, in awake, and
    // attaches no edit handler if the field is not there yet.
    obj.addComponent<BadWordFilter>(ctx, paths::kNameInput);
    obj.addComponent<LoginAccount>(ctx);
  }
  if (with.feeds) addNewsMenu(ctx);
  net::addTutorial(ctx);
  if (with.feeds) addUpdateChecker(ctx);
}

// Runs for each map scene, apart from the menu's setup: without signIn no PlayerDataManager exists
// in the map, and without feeds there are no billboards.
void setUpAccountMapScene(client::ClientContext& ctx) {
  const auto& with = ctx.content().options;
  if (with.signIn) addPlayerDataManager(ctx);
  if (with.feeds) addBillboards(ctx);
  addSnowFall(ctx);
}

}  // namespace kop::account
