#pragma once

// A command the find controls give the viewer; the viewer carries it out once per command
// version, so the same action twice in a row still moves twice.
enum class PreviewNavigationAction { previous, next, restart };
