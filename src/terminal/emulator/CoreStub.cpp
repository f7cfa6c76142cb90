// Placeholder until the screen model lands.
