# The oscillator frame, its host pane and the MACD and PPO rows.
