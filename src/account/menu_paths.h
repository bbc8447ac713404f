/*
 * Holds slash-separated UI tree paths as plain string constants, with no logic of its own. Every
 * path starts at CanvasRoot/SafeAreaUI, and the constants fall into a sign-in group, a main-menu
 * group and the currency label arrays. A path spells out the whole chain of parents, so renaming
 * or moving one parent node in a layout means editing each constant that runs through it. The
 * compiler can't check the strings against the layouts.
 */
#pragma once
// Where the account code finds the screen objects it shows, hides and fills. Main-menu objects that another
// screen owns (redeem entry, piggy bank, shop, currency labels) are looked up here and skipped when the
// layout has none.
namespace kop::account::paths {

inline constexpr const char* kSignIn = "CanvasRoot/SafeAreaUI/P_SignIn";
// This group sits inside kStartMenu beside kStartButton and kPoliceSaidText, so it can be
// addressed without touching those two.
inline constexpr const char* kLoginGO = "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/SignInButtons";
inline constexpr const char* kStartMenu = "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu";
inline constexpr const char* kOrangeBG = "CanvasRoot/SafeAreaUI/P_SignIn/OrangeBG";
inline constexpr const char* kStartButton = "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/ButtonStart";
inline constexpr const char* kPoliceSaidText = "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/PoliceSaidText";
inline constexpr const char* kNetworkStats = "CanvasRoot/SafeAreaUI/P_SignIn/NetworkStats";
inline constexpr const char* kSignInGO = "CanvasRoot/SafeAreaUI/P_SignIn/AuthorizationPage";
inline constexpr const char* kSignInBtn = "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/SignInButtons/ButtonEmail";
inline constexpr const char* kRegisterGO = "CanvasRoot/SafeAreaUI/P_SignIn/RegistrationPage";
inline constexpr const char* kResetGO = "CanvasRoot/SafeAreaUI/P_SignIn/ResetPasswordPage";
// Nested inside kLoginGO, unlike the e-mail, registration and reset pages, which are direct
// children of kSignIn. The last three entries of kPlatformButtons write this path out again in
// full, so a change here must be repeated there.
inline constexpr const char* kSocialPage =
    "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/SignInButtons/SocialAuthorizationPage";
inline constexpr const char* kGuestButton = "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/SignInButtons/ButtonGuest";
// The sign-in buttons (`platformBtn`): unusable while an automatic sign-in runs.
inline constexpr const char* kPlatformButtons[] = {
    kSignInBtn, kGuestButton,
    "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/SignInButtons/SocialAuthorizationPage/FacebookButton",
    "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/SignInButtons/SocialAuthorizationPage/GoogleButton",
    "CanvasRoot/SafeAreaUI/P_SignIn/StartMenu/SignInButtons/SocialAuthorizationPage/AppleButton"};
inline constexpr const char* kLoadingGO = "CanvasRoot/SafeAreaUI/P_SignIn/LoadingOverlay";
inline constexpr const char* kBirthDateForm = "CanvasRoot/SafeAreaUI/P_SignIn/P_BirthDate";

// Sibling of kSignIn under SafeAreaUI: neither screen contains the other, so each has to be shown
// or hidden by its own path.
inline constexpr const char* kMainMenuGO = "CanvasRoot/SafeAreaUI/P_MainMenu";
inline constexpr const char* kBlockOverlay = "CanvasRoot/SafeAreaUI/P_MainMenu/BlockingOverlay";
inline constexpr const char* kFindRoomPage = "CanvasRoot/SafeAreaUI/P_MainMenu/FindRoomPage";
// Parent of the redeem, online, piggy-bank and shop buttons below. kFindRoomPage and kNameForm are
// its siblings, not its children.
inline constexpr const char* kMainGroup = "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup";
inline constexpr const char* kNameForm = "CanvasRoot/SafeAreaUI/P_MainMenu/NameForm";
inline constexpr const char* kNameInput = "CanvasRoot/SafeAreaUI/P_MainMenu/NameForm/NameInput";
inline constexpr const char* kNameLabel = "CanvasRoot/SafeAreaUI/P_MainMenu/TopBar/UsernameText";
inline constexpr const char* kRoomNameInput = "CanvasRoot/SafeAreaUI/P_MainMenu/HostPage/RoomNameInput";
// news_menu.cpp keeps its own copy of this path as kMenuCardPath; the two strings must stay equal.
inline constexpr const char* kPlayerCardGO = "CanvasRoot/SafeAreaUI/P_MainMenu/PlayerCardGroup/PlayerCard";
inline constexpr const char* kRedeemGO = "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/ButtonRedeem";
inline constexpr const char* kOnlineBtn = "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/ButtonOnline";
inline constexpr const char* kChikyBankBtn = "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/ButtonChikyBank";
inline constexpr const char* kShopBtn = "CanvasRoot/SafeAreaUI/P_MainMenu/MainGroup/ButtonShop";

// Currency labels: the main kesh and goldbar labels, and the menu, outer-frame and piggy-bank displays.
inline constexpr const char* kKeshTextGO = "CanvasRoot/SafeAreaUI/P_MainMenu/TopBar/KeshText";
inline constexpr const char* kGoldbarTextGO = "CanvasRoot/SafeAreaUI/P_MainMenu/TopBar/GoldbarText";
// The first entry is the same node as kKeshTextGO, so code that fills both the single label and
// this array writes that node twice. The other two entries lie outside kMainMenuGO.
inline constexpr const char* kKeshDisplays[] = {"CanvasRoot/SafeAreaUI/P_MainMenu/TopBar/KeshText",
                                                "CanvasRoot/SafeAreaUI/P_Frame/KeshDisplay",
                                                "CanvasRoot/SafeAreaUI/P_ChikyBank/KeshDisplay"};
// Same order of places as kKeshDisplays: top bar, frame, piggy bank.
inline constexpr const char* kGoldbarDisplays[] = {"CanvasRoot/SafeAreaUI/P_MainMenu/TopBar/GoldbarText",
                                                   "CanvasRoot/SafeAreaUI/P_Frame/GoldbarDisplay",
                                                   "CanvasRoot/SafeAreaUI/P_ChikyBank/GoldbarDisplay"};

}  // namespace kop::account::paths
