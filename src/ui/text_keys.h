#pragma once
// Text keys the client's own code looks up (scene labels carry their own keys in the layouts).
// Every key here is present in every language table under content/text.
#include <string_view>

namespace kop::ui::text_keys {

inline constexpr std::string_view kSTART = "START";
inline constexpr std::string_view kCANCEL = "CANCEL";
inline constexpr std::string_view kFULL = "FULL";
inline constexpr std::string_view kEMPTY = "EMPTY";
inline constexpr std::string_view kSTILLSELECT = "STILLSELECT";
inline constexpr std::string_view kINGAMEAUTOSTART = "INGAMEAUTOSTART";
inline constexpr std::string_view kINGAMEHOST = "INGAMEHOST";
inline constexpr std::string_view kINGAMELEAVE = "INGAMELEAVE";
inline constexpr std::string_view kINGAMESECOND = "INGAMESECOND";
inline constexpr std::string_view kCODECOPIED = "CODECOPIED";
inline constexpr std::string_view kCANNOTSWAP = "CANNOTSWAP";
inline constexpr std::string_view kAUTOSELECT = "AUTOSELECT";
inline constexpr std::string_view kCHOOSEFORME = "CHOOSEFORME";
inline constexpr std::string_view kINGAMEPICKUP = "INGAMEPICKUP";
inline constexpr std::string_view kMONEYBAG = "MONEYBAG";
inline constexpr std::string_view kROBBERPENALTY = "ROBBERPENALTY";
inline constexpr std::string_view kINGAMEPOLICEWIN = "INGAMEPOLICEWIN";
inline constexpr std::string_view kINGAMEROBBERWIN = "INGAMEROBBERWIN";
inline constexpr std::string_view kNOTIFYASSIGNHOST = "NOTIFYASSIGNHOST";
inline constexpr std::string_view kNOTIFYCAUGHTROBBER = "NOTIFYCAUGHTROBBER";
inline constexpr std::string_view kNOTIFYESCAPED = "NOTIFYESCAPED";
inline constexpr std::string_view kNOTIFYHASENTERGAME = "NOTIFYHASENTERGAME";
inline constexpr std::string_view kNOTIFYHASLEFT = "NOTIFYHASLEFT";
inline constexpr std::string_view kNOTIFYHASPICKUP = "NOTIFYHASPICKUP";
inline constexpr std::string_view kNOTIFYRELEASEDBY = "NOTIFYRELEASEDBY";
inline constexpr std::string_view kSUCCESSFULSPAWN = "SUCCESSFULSPAWN";
inline constexpr std::string_view kCONNECTEDSERVER = "CONNECTEDSERVER";
inline constexpr std::string_view kCONNECTEDTO = "CONNECTEDTO";
inline constexpr std::string_view kCLIENTTIMEOUT = "CLIENTTIMEOUT";
inline constexpr std::string_view kDISCONNECTEDCAUSE = "DISCONNECTEDCAUSE";
inline constexpr std::string_view kSERVER = "SERVER";
inline constexpr std::string_view kRECONNECTSERVER = "RECONNECTSERVER";
inline constexpr std::string_view kSERVERFULL = "SERVERFULL";
inline constexpr std::string_view kSERVERTIMEOUT = "SERVERTIMEOUT";
inline constexpr std::string_view kCREATING = "CREATING";
inline constexpr std::string_view kROOM = "ROOM";
inline constexpr std::string_view kROOMNAMEEMPTY = "ROOMNAMEEMPTY";
inline constexpr std::string_view kJOIN = "JOIN";
inline constexpr std::string_view kJOININGROOM = "JOININGROOM";
inline constexpr std::string_view kCLOSED = "CLOSED";
inline constexpr std::string_view kVERMISMATCH = "VERMISMATCH";
inline constexpr std::string_view kLINKNOTFOUND = "LINKNOTFOUND";
inline constexpr std::string_view kPLEASEWAIT = "PLEASEWAIT";
inline constexpr std::string_view kSYSTEMTITLE = "SYSTEMTITLE";
inline constexpr std::string_view kKICKBYHOST = "KICKBYHOST";
inline constexpr std::string_view kHOSTLEFTROOM = "HOSTLEFTROOM";
inline constexpr std::string_view kIDLETOOLONG = "IDLETOOLONG";
inline constexpr std::string_view kENCOUNTERBUG = "ENCOUNTERBUG";
inline constexpr std::string_view kLOGINCHECK = "LOGINCHECK";
inline constexpr std::string_view kLOGINSTOP = "LOGINSTOP";
inline constexpr std::string_view kLOGINFAILED = "LOGINFAILED";
inline constexpr std::string_view kSIGNINREDIRECT = "SIGNINREDIRECT";
inline constexpr std::string_view kCONFIRMEMAILFIRST = "CONFIRMEMAILFIRST";
inline constexpr std::string_view kREGISTERFAILED = "REGISTERFAILED";
inline constexpr std::string_view kPASSRESETSENT = "PASSRESETSENT";
inline constexpr std::string_view kPASSRESETFAILED = "PASSRESETFAILED";
inline constexpr std::string_view kFORBIDDENNAME = "FORBIDDENNAME";
inline constexpr std::string_view kNAMERESERVED = "NAMERESERVED";
inline constexpr std::string_view kALREADYCLAIM = "ALREADYCLAIM";
inline constexpr std::string_view kCODEINVALID = "CODEINVALID";
inline constexpr std::string_view kGOLDBAR = "GOLDBAR";
inline constexpr std::string_view kSHOPPLZLINK = "SHOPPLZLINK";
inline constexpr std::string_view kNOTENOUGHGOLDBAR = "NOTENOUGHGOLDBAR";
inline constexpr std::string_view kNOTENOUGHKUPANG = "NOTENOUGHKUPANG";
inline constexpr std::string_view kSHOPBUDDY = "SHOPBUDDY";
inline constexpr std::string_view kPURCHASEDFAILED = "PURCHASEDFAILED";
inline constexpr std::string_view kPOTRAITCHANGED = "POTRAITCHANGED";
inline constexpr std::string_view kCHIKYDUPLICATE = "CHIKYDUPLICATE";
inline constexpr std::string_view kKUPANG = "KUPANG";
inline constexpr std::string_view kPOLICE = "POLICE";
inline constexpr std::string_view kROBBER = "ROBBER";
inline constexpr std::string_view kEMOTE = "EMOTE";
inline constexpr std::string_view kQUICKCHATPOLICE = "QUICKCHATPOLICE";
inline constexpr std::string_view kQUICKCHATROBBER = "QUICKCHATROBBER";
inline constexpr std::string_view kOTHER = "OTHER";
inline constexpr std::string_view kCANNOTSPAWNLOBBY = "CANNOTSPAWNLOBBY";
inline constexpr std::string_view kGBOXMOBILE = "GBOXMOBILE";
inline constexpr std::string_view kGBOXPROBLEM = "GBOXPROBLEM";
inline constexpr std::string_view kAVAILABLE = "AVAILABLE";
inline constexpr std::string_view kBOOSTDUR = "BOOSTDUR";
inline constexpr std::string_view kTYPESOMETHING = "TYPESOMETHING";

}  // namespace kop::ui::text_keys
