// Replaced by the subsystem sources.
