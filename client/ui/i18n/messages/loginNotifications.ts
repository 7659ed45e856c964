import { family } from "../entries";

/** Login and registration, and the notification centre. */
export const loginNotifications = family({
  "login.hero.": {
    product: ["Community and voice platform", "Topluluk ve ses platformu"],
    title: [
      "Bring your servers, friends, and voice rooms together in one desktop app.",
      "Sunucularını, arkadaşlarını ve ses odalarını tek bir masaüstü uygulamasında topla.",
    ],
    body: [
      "Use Vesmoro to reconnect with your community quickly, keep up with chats, and jump back into voice channels where you left off.",
      "Vesmoro ile topluluğuna hızla yeniden bağlan, sohbetleri takip et ve ses kanallarına kaldığın yerden dön.",
    ],
    "feature.security.title": ["Secure sign-in", "Güvenli giriş"],
    "feature.security.body": [
      "Your account stays protected and your session carries on smoothly.",
      "Hesabın korunur, oturumun sorunsuz devam eder.",
    ],
    "feature.chat.title": ["Live chat", "Canlı sohbet"],
    "feature.chat.body": [
      "Messages, notifications, and server activity stay active on one screen.",
      "Mesajlar, bildirimler ve sunucu etkinliği tek ekranda canlı kalır.",
    ],
    "feature.voice.title": ["Ready-to-go voice", "Kullanıma hazır ses"],
    "feature.voice.body": [
      "Join voice channels, tune your devices, and start talking with your team right away.",
      "Ses kanallarına katıl, cihazlarını ayarla ve ekibinle hemen konuşmaya başla.",
    ],
  },
  "login.mode.": {
    register: ["Create account", "Hesap oluştur"],
    welcomeBack: ["Welcome back", "Tekrar hoş geldin"],
  },
  "login.title.": {
    register: ["Create your Vesmoro account", "Vesmoro hesabını oluştur"],
    login: ["Return to chat", "Sohbete dön"],
  },
  "login.subtitle.": {
    register: [
      "Choose a username, build your profile, and reconnect with your community.",
      "Bir kullanıcı adı seç, profilini oluştur ve topluluğuna yeniden bağlan.",
    ],
    login: [
      "Sign in with your username or email. Your chats are waiting.",
      "Kullanıcı adın veya e-postanla giriş yap. Sohbetlerin seni bekliyor.",
    ],
  },
  "login.field.": {
    username: ["Username", "Kullanıcı adı"],
    displayName: ["Display name", "Görünen ad"],
    email: ["Email", "E-posta"],
    identifier: ["Username or email", "Kullanıcı adı veya e-posta"],
    password: ["Password", "Şifre"],
  },
  "login.placeholder.": {
    username: ["alex_playing", "alex_playing"],
    displayName: ["Alex", "Alex"],
    email: ["alex@vesmoro.app", "alex@vesmoro.app"],
    identifier: ["username or alex@vesmoro.app", "kullanıcı adı veya alex@vesmoro.app"],
    passwordRegister: ["At least 8 characters", "En az 8 karakter"],
    passwordLogin: ["Enter your password", "Şifreni gir"],
  },
  "login.": {
    usernameHint: [
      "Use lowercase English letters, numbers, and .-_ only.",
      "Sadece küçük İngilizce harfler, rakamlar ve .-_ kullanabilirsin.",
    ],
  },
  "login.legal.": {
    title: ["Agreements", "Sözleşmeler"],
    subtitle: [
      "You must accept every current agreement to finish registration.",
      "Kaydı tamamlamak için güncel sözleşmelerin hepsini kabul etmelisin.",
    ],
    loading: ["Loading agreements...", "Sözleşmeler yükleniyor..."],
    open: ["Open text", "Metni aç"],
    version: ["Version: {value}", "Sürüm: {value}"],
  },
  "login.submit.": {
    loading: ["Continuing...", "Devam ediliyor..."],
    register: ["Create account", "Hesap oluştur"],
    login: ["Sign in", "Giriş yap"],
  },
  "login.switch.": {
    registerPrefix: ["Don't have an account yet? ", "Henüz hesabın yok mu? "],
    registerAction: ["Register", "Kayıt ol"],
    loginPrefix: ["Already have an account? ", "Zaten hesabın var mı? "],
    loginAction: ["Sign in", "Giriş yap"],
  },
  "login.error.": {
    legalLoadingRetry: [
      "Please try again while the agreements are loading.",
      "Sözleşmeler yüklenirken lütfen tekrar dene.",
    ],
    legalAcceptanceRequired: [
      "You must accept every current agreement to complete registration.",
      "Kaydı tamamlamak için güncel sözleşmelerin hepsini kabul etmelisin.",
    ],
    legalUnavailable: ["Agreements could not be loaded.", "Sözleşmeler yüklenemedi."],
    generic: ["Something went wrong.", "Bir hata oluştu."],
  },
  "notifications.": {
    openConversationFailed: [
      "Could not open the conversation. Check your connection and try again.",
      "Sohbet açılamadı. Bağlantını kontrol edip tekrar dene.",
    ],
  },
  "notifications.kind.": {
    tag: ["Mention", "Bahsetme"],
    reply: ["Reply", "Yanıt"],
    reaction: ["Reaction", "Tepki"],
    friend: ["Friend", "Arkadaş"],
    conversation: ["Conversation", "Sohbet"],
    call: ["Call", "Arama"],
    default: ["Notification", "Bildirim"],
  },
  "notifications.actor.": {
    someone: ["Someone", "Biri"],
  },
  "notifications.headline.": {
    tag: ["{actor} mentioned you", "{actor} senden bahsetti"],
    reply: ["{actor} replied to your message", "{actor} mesajını yanıtladı"],
    reaction: ["{actor} reacted to your message", "{actor} mesajına tepki verdi"],
    friendRequest: ["{actor} sent you a friend request", "{actor} sana arkadaşlık isteği gönderdi"],
    friendAccepted: ["{actor} accepted your request", "{actor} isteğini kabul etti"],
    conversationDefault: ["New conversation activity", "Yeni sohbet etkinliği"],
    callDefault: ["Voice conversation invite", "Sesli sohbet daveti"],
    default: ["New notification", "Yeni bildirim"],
  },
  "notifications.preview.": {
    tag: ["Open the notification to see the latest chat details.", "Son sohbet ayrıntılarını görmek için bildirimi aç."],
    default: ["Open the notification to see the details.", "Ayrıntıları görmek için bildirimi aç."],
  },
  "notifications.time.": {
    justNow: ["Just now", "Az önce"],
  },
  "notifications.center.": {
    aria: ["Notification center", "Bildirim merkezi"],
    open: ["Open notifications", "Bildirimleri aç"],
    unreadMark: ["Unread", "Okunmamış"],
    loadMore: ["Load more", "Daha fazla yükle"],
    title: ["Notifications", "Bildirimler"],
    unreadCount: ["{count} unread", "{count} okunmamış"],
    subtitleUnread: ["New mentions and activity gather here.", "Yeni bahsetmeler ve etkinlikler burada toplanır."],
    subtitleEmpty: ["There are no new notifications right now.", "Şu anda yeni bildirim yok."],
    markAllRead: ["Mark as read", "Okundu işaretle"],
    closeAria: ["Close notifications", "Bildirimleri kapat"],
    emptyTitle: ["No notifications", "Bildirim yok"],
    emptyBody: ["New mentions will appear here when they arrive.", "Yeni bahsetmeler geldiğinde burada görünecek."],
  },
});
