// Anchor unit: gives a target a source while its area has none of its own. Defines nothing.
