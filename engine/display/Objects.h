#pragma once
// Every concrete display object, for code that uses many of them. Each is created inside a group:
// group.add<Image>("hud/images/coin.png").
#include "engine/display/BaseDir.h"
#include "engine/display/Container.h"
#include "engine/display/Group.h"
#include "engine/display/Image.h"
#include "engine/display/Polyline.h"
#include "engine/display/Rect.h"
#include "engine/display/Snapshot.h"
#include "engine/display/Sprite.h"
#include "engine/display/Text.h"
#include "engine/display/Texture.h"
