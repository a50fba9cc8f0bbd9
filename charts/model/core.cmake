# Chart object model: objects, price data set, replay cursor, library statics.
