#pragma once
// The whole component model in one include: objects, components, events and
// cursors, published properties, collections, string lists, streams.

#include "core/Collection.h"
#include "core/Finally.h"
#include "core/Component.h"
#include "core/Encoding.h"
#include "core/Exceptions.h"
#include "core/Properties.h"
#include "core/StringList.h"
#include "core/Streams.h"
