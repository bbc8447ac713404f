#pragma once
// Emotes and quick-chat phrases: ownable, shown in the shop, the loadout editor and the emote wheel.
#include <string>

#include "economy/catalogs/character_catalog.h"

namespace kop::economy {

struct EmoteDetails : Prices {
  std::string name;               // display name and item code at once
  std::string displayImage;       // e.g. "emotes/Laugh"
  bool flipable = false;          // the bubble may mirror with the avatar's facing
  std::string animClip;           // animated emote; empty when the emote is a still picture
  bool temporaryDisable = false;  // hidden from the shop grid, still listed by the loadout editor
};

struct ChatDetails : Prices {
  std::string name;       // item code
  std::string shortText;  // button and wheel label
  std::string fullText;   // the phrase in the chat bubble
  bool temporaryDisable = false;
};

inline const std::string& catalogCode(const EmoteDetails& e) { return e.name; }
inline const std::string& catalogCode(const ChatDetails& e) { return e.name; }

struct SO_EmoteInfo {
  CatalogList<EmoteDetails> emoteList;
};

// The phrases of each team are separate items: the same code in both lists names two things,
// owned through two different profile lists.
struct SO_QuickchatInfo {
  CatalogList<ChatDetails> policeChatList;
  CatalogList<ChatDetails> robberChatList;

  const CatalogList<ChatDetails>& chatList(bool police) const { return police ? policeChatList : robberChatList; }
};

}  // namespace kop::economy
