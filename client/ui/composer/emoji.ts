/** The emoji the composer's picker offers, the same set and order as the reaction picker. */
export const PICKER_EMOJI = [
  "😀", "😁", "😂", "🤣", "😅", "😊", "😍", "😘", "😎", "🤩", "😏", "🤔", "😴", "😭", "😡", "🥳",
  "🎉", "✨", "🔥", "💯", "👍", "👎", "🙏", "👏", "💖", "💙", "💚", "💜", "🤍", "💔", "👀", "🫡",
  "🤝", "✅", "❌", "⚡", "🌈", "☕", "🍯", "🎮", "🧠", "🚀", "🫶", "🤯", "😬", "😄", "😷", "🤖",
] as const;
