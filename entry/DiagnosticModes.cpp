// Diagnostic modes.
