// The renderers drawing into an off-screen surface (SDL's software renderer: no display needed),
// read back pixel by pixel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "avatar/world_ui.h"
#include "client/compose/map_vocabulary.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/sprite_renderer.h"
#include "engine/tiled_map.h"
#include "engine/world.h"
#include "gfx/dropdown_list.h"
#include "gfx/scene_renderer.h"
#include "gfx/text_cache.h"
#include "gfx/texture_cache.h"
#include "gfx/ui_renderer.h"

namespace kop::gfx {
namespace {

using engine::Color;
using engine::UiKind;

struct Px {
  int r, g, b;
};

class Offscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    std::string error;
    texts = TextCache::create(renderer, FontScript::Latin, error);
    ASSERT_NE(texts, nullptr) << error;
    textures = std::make_unique<TextureCache>(renderer, std::string(KOP_CONTENT_DIR) + "/art");
    clear();
  }
  void TearDown() override {
    texts.reset();
    textures.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  void clear() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  Px at(int x, int y) const {
    auto* p = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }
  // Pixels in a rect that are not the black background.
  int inked(int x0, int y0, int w, int h, bool (*pred)(Px) = nullptr) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        Px p = at(x, y);
        n += pred ? pred(p) : (p.r + p.g + p.b > 30);
      }
    return n;
  }
  void drawUi() {
    layout.build(world.ui(), 1280, 720);
    UiRenderer(renderer, *textures, *texts).draw(layout, state);
  }
  // A node of `size` with its lower-left corner at window pixel (x, y_top) measured from the top.
  engine::UiNode& place(const std::string& name, UiKind kind, float x, float yTop, float w, float h) {
    auto& n = root.addChild(name, kind);
    n.rect.anchorMin = n.rect.anchorMax = n.rect.pivot = {0, 0};
    n.rect.position = {x, 720 - yTop - h};
    n.rect.size = {w, h};
    return n;
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<TextCache> texts;
  std::unique_ptr<TextureCache> textures;
  engine::World world;
  engine::UiNode& root = world.ui().addRoot("CanvasRoot");
  UiLayout layout;
  UiState state;
};

// A Japanese nickname on an English screen is drawn with the CJK font, not as empty boxes; plain Latin
// text keeps DejaVu.
TEST_F(Offscreen, NamesInAnotherScriptBorrowTheCjkFontOnLatinScreens) {
  if (!locateFont(FontScript::Japanese, false).face) GTEST_SKIP() << "no CJK font installed";
  EXPECT_FALSE(texts->drawsWithFallback("RINTO 42", 24));
  EXPECT_TRUE(texts->drawsWithFallback("\u3086\u3046\u304D", 24));
  EXPECT_TRUE(texts->drawsWithFallback("ABC \u5927", 24, true));
}

TEST_F(Offscreen, ButtonsShowPressedDisabledAndCooldownStates) {
  auto& normal = place("Normal", UiKind::Button, 100, 100, 200, 100);
  auto& pressed = place("Pressed", UiKind::Button, 400, 100, 200, 100);
  auto& cooling = place("Cooling", UiKind::Button, 700, 100, 200, 100);
  for (auto* b : {&normal, &pressed, &cooling}) b->color = Color::rgba8(200, 100, 40);
  state.pressed = pressed.weak();
  cooling.setInteractable(false);
  cooling.fillAmount = 0.5f;  // half the cooldown left
  drawUi();
  Px n = at(150, 150), p = at(450, 150), top = at(800, 120), bottom = at(800, 180);
  EXPECT_EQ(n.r, 200);
  EXPECT_EQ(n.g, 100);
  EXPECT_LT(p.r, n.r) << "held buttons draw darker";
  EXPECT_LT(top.r, bottom.r) << "the cooldown cover sits on the upper half";
  EXPECT_LT(bottom.r, n.r) << "a disabled button is greyed";
}

TEST_F(Offscreen, LabelsDrawTheirMarkup) {
  auto& plain = place("Plain", UiKind::Label, 100, 100, 400, 60);
  plain.text = "Ready";
  auto& red = place("Red", UiKind::Label, 100, 200, 400, 60);
  red.text = "<color=#FF0000>52</color> ms";
  auto& big = place("Big", UiKind::Label, 100, 300, 400, 120);
  big.text = "<size=80>A</size>";
  auto& hidden = place("Hidden", UiKind::Label, 100, 500, 400, 60);
  hidden.text = "Hidden";
  hidden.setVisible(false);
  drawUi();
  auto isRed = [](Px p) { return p.r > 180 && p.g < 60 && p.b < 60; };
  auto isWhite = [](Px p) { return p.r > 180 && p.g > 180 && p.b > 180; };
  EXPECT_GT(inked(100, 100, 400, 60, isWhite), 50);
  EXPECT_GT(inked(100, 200, 400, 60, isRed), 20) << "the coloured run";
  EXPECT_GT(inked(100, 200, 400, 60, isWhite), 20) << "the rest in the label's colour";
  EXPECT_EQ(inked(100, 200, 400, 60, [](Px p) { return p.r > 180 && p.g > 180 && p.b < 60; }), 0);
  // The <size=80> glyph is far taller than a default-size one: count inked rows.
  int rows = 0;
  for (int y = 300; y < 420; ++y) rows += inked(100, y, 400, 1) > 0;
  EXPECT_GT(rows, 45);
  EXPECT_EQ(inked(100, 500, 400, 60), 0);
}

TEST_F(Offscreen, AFadingLabelFadesItsColouredRunsToo) {
  auto& opaque = place("Opaque", UiKind::Label, 100, 100, 400, 60);
  opaque.text = "<color=#FF0000>Thief</color> caught";
  auto& fading = place("Fading", UiKind::Label, 100, 200, 400, 60);
  fading.text = opaque.text;
  fading.color = Color{1, 1, 1, 0.3f};
  drawUi();
  auto brightestRed = [&](int yTop) {
    int best = 0;
    for (int y = yTop; y < yTop + 60; ++y)
      for (int x = 100; x < 500; ++x) best = std::max(best, at(x, y).r - at(x, y).g);
    return best;
  };
  EXPECT_GT(brightestRed(100), 200);
  EXPECT_LT(brightestRed(200), 120) << "the coloured name drew at full strength in a faded line";
}

TEST_F(Offscreen, AWordWiderThanItsButtonShrinksToFitInside) {
  // Black buttons on black: only the white text is inked.
  auto& narrow = place("Narrow", UiKind::Button, 300, 100, 108, 52);
  auto& wide = place("Wide", UiKind::Button, 300, 300, 400, 52);
  for (auto* b : {&narrow, &wide}) {
    b->text = "Facebook";
    b->color = Color::rgba8(0, 0, 0);
  }
  drawUi();
  auto isText = [](Px p) { return p.r > 120 && p.g > 120 && p.b > 120; };
  EXPECT_GT(inked(300, 100, 108, 52, isText), 30);
  EXPECT_EQ(inked(250, 100, 50, 52, isText) + inked(408, 100, 50, 52, isText), 0) << "no text beside the button";
  // Text that fits keeps its size: the wide button's word is wider than the shrunk one.
  auto span = [&](int y0) {
    int left = 1280, right = 0;
    for (int y = y0; y < y0 + 52; ++y)
      for (int x = 200; x < 800; ++x)
        if (isText(at(x, y))) left = std::min(left, x), right = std::max(right, x);
    return right - left;
  };
  EXPECT_GT(span(300), span(100));
  EXPECT_LE(span(100), 108);
}

TEST_F(Offscreen, InputFieldsMaskPasswordsAndShowPlaceholders) {
  auto& name = place("NameInput", UiKind::InputField, 100, 100, 300, 50);
  name.placeholder = "Nickname";
  auto& pass = place("PasswordInputField", UiKind::InputField, 100, 200, 300, 50);
  pass.setInputText("secret");
  auto& shown = place("UsernameInput", UiKind::InputField, 100, 300, 300, 50);
  shown.setInputText("secret");
  drawUi();
  auto dark = [](Px p) { return p.r < 100 && p.g < 100 && p.b < 100; };
  auto grey = [](Px p) { return p.r > 130 && p.r < 170 && p.g > 130 && p.g < 170; };
  EXPECT_GT(inked(105, 105, 290, 40, grey), 20) << "placeholder in grey";
  int masked = inked(105, 205, 290, 40, dark), plain = inked(105, 305, 290, 40, dark);
  EXPECT_GT(masked, 10);
  EXPECT_NE(masked, plain) << "a password field must not draw its text";
}

// A world with one sprite per object, seen through the follow camera at (0, 0), size 5: 72 px per unit.
TEST_F(Offscreen, AnOpenListLongerThanTheWindowScrollsInsideIt) {
  auto& years = place("YearDropdown", UiKind::Dropdown, 500, 600, 200, 46);
  for (int y = 2026; y >= 1900; --y) years.options.push_back(std::to_string(y));
  years.setSelectedWithoutNotify(40);  // 1986: far beyond the first page
  layout.build(world.ui(), 1280, 720);
  DropdownList list(layout.find(&years)->rect, static_cast<int>(years.options.size()), 720);
  state.openDropdown = years.weak();
  state.dropdownScroll = list.scrollShowing(40);
  drawUi();
  EXPECT_TRUE(list.opensUpwards()) << "more room above the box than below";
  ASSERT_GE(list.rect().y, 0.0f);
  // The current year's row is drawn highlighted inside the list; rows are light, the backdrop stays black.
  PixelRect row = list.rowRect(40, state.dropdownScroll);
  ASSERT_GE(row.y, list.rect().y);
  Px highlight = at(int(row.x + 150), int(row.y + 4));  // right of the text, left of the scroll bar
  EXPECT_EQ(highlight.r, 210);
  EXPECT_EQ(highlight.b, 250);
  EXPECT_GT(inked(int(list.rect().x) + 4, int(list.rect().y) + 4, 100, 20), 1500);
  EXPECT_EQ(inked(int(list.rect().x), 0, int(list.rect().w), std::max(0, int(list.rect().y) - 2)), 0)
      << "nothing spills out above the list";
}

TEST_F(Offscreen, ANoticeWrapsItsTextInsideItsBacking) {
  auto& notice = place("Notice", UiKind::Label, 340, 100, 600, 120);
  notice.sprite = "ui/panel";
  notice.color = Color::rgba8(30, 42, 68);
  notice.text = "Your account was created! Open the link in the confirmation mail, then sign in.";
  drawUi();
  auto isText = [](Px p) { return p.r < 90 && p.g < 90 && p.b < 120 && p.r + p.g + p.b > 0; };
  EXPECT_GT(inked(360, 110, 560, 100, isText), 300) << "the text is on the backing";
  EXPECT_EQ(inked(0, 0, 1280, 98), 0) << "nothing above the box";
  EXPECT_EQ(inked(0, 222, 1280, 400), 0) << "nothing below the box";
  // Two lines at least: a long sentence wraps at the box's width instead of running out of it.
  int bands = 0;
  bool in = false;
  for (int y = 100; y < 220; ++y) {
    bool text = inked(360, y, 560, 1, isText) > 0;
    bands += text && !in;
    in = text;
  }
  EXPECT_GE(bands, 2);
}

class OffscreenScene : public Offscreen {
 protected:
  engine::GameObject& sprite(const std::string& art, Vec3 pos, int order = 0) {
    auto& o = world.create(art);
    o.setPosition(pos);
    o.addComponent<engine::SpriteRenderer>(art).sortingOrder = order;
    return o;
  }
  void drawScene(bool compose = true) {
    clear();
    SceneRenderer r(renderer, *textures, *texts);
    r.composeMaps = compose;
    r.draw(world, 1280, 720);
  }
};

TEST_F(OffscreenScene, NegativeScaleMirrorsAndSortingOrderStacks) {
  auto& o = sprite("characters/POL01_pose", {0, 0, 0});
  drawScene();
  std::vector<Px> left;
  for (int x = 560; x < 720; ++x) left.push_back(at(x, 360));
  o.setLocalScale({-1, 1, 1});
  drawScene();
  int same = 0, total = 0;
  for (int i = 0; i < 160; ++i) {
    Px m = at(719 - i, 360);
    total += left[i].r + left[i].g + left[i].b > 30;
    same += total && std::abs(m.r - left[i].r) < 40 && std::abs(m.g - left[i].g) < 40 &&
            std::abs(m.b - left[i].b) < 40 && left[i].r + left[i].g + left[i].b > 30;
  }
  ASSERT_GT(total, 20) << "the picture is drawn at the camera's centre";
  EXPECT_GT(same, total * 8 / 10) << "scale x -1 draws the mirror image";

  // Two overlapping sprites: the higher sorting order is drawn on top, whatever the creation order.
  world.destroy(o);
  world.frame(0);
  auto& front = sprite("world/moneybag", {0, 0, 0}, 5);
  auto& back = sprite("world/itembox", {0, 0, 0}, 1);
  (void)back;
  drawScene();
  Px withBoth = at(640, 360);
  front.getComponent<engine::SpriteRenderer>()->setVisible(false);
  drawScene();
  Px backOnly = at(640, 360);
  front.getComponent<engine::SpriteRenderer>()->setVisible(true);
  front.getComponent<engine::SpriteRenderer>()->sortingOrder = 0;
  drawScene();
  Px swapped = at(640, 360);
  EXPECT_FALSE(withBoth.r == backOnly.r && withBoth.g == backOnly.g && withBoth.b == backOnly.b);
  EXPECT_TRUE(swapped.r == backOnly.r && swapped.g == backOnly.g && swapped.b == backOnly.b);
}

TEST_F(OffscreenScene, AnimatorFrameComesFromItsSheetRow) {
  auto& o = sprite("", {0, 0, 0});
  auto& anim = o.addComponent<engine::Animator>(engine::AnimationSet::standard("characters/ROB01"));
  drawScene();
  int idle = inked(568, 288, 144, 144);
  ASSERT_GT(idle, 500) << "64x64 frame at 72 px per unit: a 144 px square";
  std::vector<Px> idlePx;
  for (int x = 568; x < 712; ++x) idlePx.push_back(at(x, 380));
  anim.setBool("Fall", true);
  drawScene();
  int differing = 0;
  for (int x = 568; x < 712; ++x) {
    Px p = at(x, 380);
    differing += std::abs(p.r - idlePx[x - 568].r) + std::abs(p.g - idlePx[x - 568].g) > 40;
  }
  EXPECT_GT(differing, 10) << "the fall clip shows another row of the sheet";
}

TEST_F(OffscreenScene, ComposedMapMatchesTileByTileDrawing) {
  engine::TiledMap map;
  ASSERT_TRUE(engine::loadTiledMap(std::filesystem::path(KOP_CONTENT_DIR) / "maps/Map01.json", map).ok);
  engine::buildMap(world, map, client::gameMapVocabulary());
  world.camera().setPosition({10.3f, -7.6f, 0});  // off the tile grid on purpose
  drawScene(false);
  std::vector<Px> tiles;
  for (int y = 0; y < 720; y += 37)
    for (int x = 0; x < 1280; x += 41) tiles.push_back(at(x, y));
  drawScene(true);
  int close = 0, n = 0;
  for (int y = 0; y < 720; y += 37)
    for (int x = 0; x < 1280; x += 41, ++n) {
      Px a = tiles[n], b = at(x, y);
      close += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 60;
    }
  EXPECT_GT(inked(0, 0, 1280, 720), 1280 * 720 / 2) << "the map fills the view";
  EXPECT_GT(close, n * 9 / 10) << "one composed picture looks like the tiles drawn one by one";
}

}  // namespace
}  // namespace kop::gfx

namespace kop::gfx {
namespace {

// Writing fixed to the map (a blackboard's chalk lines) keeps its own size and place: two such lines at one
// spot overlap where two name labels would stack, and a smaller size draws smaller text.
TEST_F(OffscreenScene, FixedWorldTextKeepsItsPlaceAndSize) {
  auto rows = [&] {
    int first = -1, last = -1;
    for (int y = 0; y < 720; ++y)
      if (inked(0, y, 1280, 1) > 0) {
        if (first < 0) first = y;
        last = y;
      }
    return first < 0 ? 0 : last - first + 1;
  };
  auto label = [&](bool stack, float size) -> avatar::WorldText& {
    auto& o = world.create("Label");
    auto& t = o.addComponent<avatar::WorldText>("HOST: hello");
    t.stack = stack;
    t.size = size;
    return t;
  };
  auto& one = label(true, 0);
  drawScene();
  const int single = rows();
  ASSERT_GT(single, 4);
  auto& two = label(true, 0);
  drawScene();
  EXPECT_GT(rows(), single * 3 / 2) << "two names at one spot stack";
  one.stack = two.stack = false;
  drawScene();
  EXPECT_EQ(rows(), single) << "fixed writing stays where it is written";
  two.setEnabled(false);
  one.size = 0.18f;
  drawScene();
  EXPECT_LT(rows(), single) << "a smaller size draws smaller text";
}

TEST(NameLabels, OverlappingNamesStackAndSeparateOnesStay) {
  // Three avatars on one spot and one far away: the lowest keeps its place, the others stack above it.
  std::vector<PixelRect> boxes = {{600, 300, 80, 20}, {610, 305, 60, 20}, {590, 302, 90, 20}, {100, 100, 80, 20}};
  const std::vector<PixelRect> before = boxes;
  separateLabels(boxes);
  EXPECT_EQ(boxes[1], before[1]) << "the lowest label";
  EXPECT_EQ(boxes[3], before[3]) << "a label overlapping nothing";
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const PixelRect &a = boxes[i], &b = boxes[j];
      EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) << i << " and " << j;
    }
}

TEST(Fonts, LanguagePicksTheFamilyAndExtraFoldersComeFirst) {
  EXPECT_EQ(scriptForLanguage("jp"), FontScript::Japanese);
  EXPECT_EQ(scriptForLanguage("en"), FontScript::Latin);
  EXPECT_EQ(scriptForLanguage("JP"), FontScript::Latin) << "codes are compared exactly";

  auto dir = std::filesystem::path(::testing::TempDir()) / "kop_fonts";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "NotoSansCJK-Regular.ttc") << "x";
  auto found = locateFont(FontScript::Japanese, false, {dir.string()});
  ASSERT_TRUE(found.face);
  EXPECT_EQ(found.face->path, (dir / "NotoSansCJK-Regular.ttc").string());
  EXPECT_EQ(found.face->faceIndex, 0) << "face 0 of the collection is the Japanese one";

  // Every candidate names where it was looked for, so a missing font fails with a useful message.
  for (const auto& c : fontCandidates(FontScript::Latin, true)) EXPECT_EQ(c.path.front(), '/');
}

// A downloaded picture (a billboard's) is decoded only when its header keeps within the limits, and never
// when the bytes are something else under the right name.
TEST_F(Offscreen, DownloadedPicturesAreCheckedBeforeDecoding) {
  auto dir = std::filesystem::temp_directory_path() / ("kop_downloaded_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto copy = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return std::string(kDownloadedPrefix) + (dir / name).string() + "?1";
  };
  std::ifstream in(std::string(KOP_CONTENT_DIR) + "/feeds/billboard_winter.png", std::ios::binary);
  const std::string board((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto& good = textures->get(copy("good.body", board));
  EXPECT_NE(good.texture, nullptr);
  EXPECT_EQ(good.width, 384);
  // The same bytes with a header that claims a huge picture, and a file that is no picture at all.
  std::string huge = board;
  huge[16] = '\x7f';
  EXPECT_EQ(textures->get(copy("huge.body", huge)).texture, nullptr);
  EXPECT_EQ(textures->get(copy("text.body", "<html>not a picture</html>")).texture, nullptr);
  EXPECT_EQ(textures->get(std::string(kDownloadedPrefix) + (dir / "missing.body").string()).texture, nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kop::gfx
