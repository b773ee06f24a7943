#pragma once

class QAbstractScrollArea;

// The scroll bars of the preview's white pages: a dark translucent knob on a light track,
// legible on white in either appearance, where the application's own bars follow its theme.
namespace DarkKnobScroller {

void install(QAbstractScrollArea &area);

}
