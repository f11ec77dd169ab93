#pragma once
// The device unlock alone, for the app lock.
class BiometricAuthService {
 public:
  bool isSupported() const;
  // Prompts only when supported; an error of the prompt itself reaches the caller.
  bool authenticate();
};
