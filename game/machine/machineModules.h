#pragma once
// The modules the machine scene and its overlays lean on, found in the game's registry or installed
// there on first use: the machine library, the payout module, the reel model and its frame driver, the
// sound player, the particle emitters, the colour table and the number images.
namespace vm {

class Game;
class MachineLibrary;
class ScriptPayouts;
class ScriptReels;
class ReelsDriver;
class UtilityAudio;
class UtilityParticleEmitter;
class UtilityColors;
class UtilityNumToImg;

struct MachineModules {
    MachineLibrary& library;
    ScriptPayouts& payouts;
    ScriptReels& reels;
    ReelsDriver& driver;
    UtilityAudio& audio;
    UtilityParticleEmitter& particles;
    UtilityColors& colors;
    UtilityNumToImg& numToImg;
};

MachineModules machineModules(Game& game);

} // namespace vm
