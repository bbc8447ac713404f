/*
 * Passes each talking event from the voice chat to the lobby slots, subscribed from construction
 * to destruction.
 */
#include "match/slot_talking.h"

#include "match/lobby_slots.h"

namespace kop::match {

SlotTalking::SlotTalking(platform::VoiceChat& voice, LobbySlots& slots) : voice_(voice), slots_(slots) {
  voice_.addEvents(this);
}

SlotTalking::~SlotTalking() { voice_.removeEvents(this); }

void SlotTalking::onTalking(const std::string& name, bool isTalking) { slots_.showTalking(name, isTalking); }

}  // namespace kop::match
