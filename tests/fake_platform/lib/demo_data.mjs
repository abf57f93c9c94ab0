// The establishments that the local platform can play, their people, and the demo data that makes the
// dashboard look lived-in: a weekly timetable and homework generated around today, a timeline and chat
// rooms whose times are relative to the moment the data is loaded.
import { localDate, parseLocalDate } from './http_util.mjs';

export const DEMO_PASSWORD = 'demo';
export const DEMO_LOGIN = 'demo.eleve';

const SLOTS = [
  ['08:00', '09:00'],
  ['09:00', '10:00'],
  ['10:15', '11:15'],
  ['11:15', '12:15'],
  ['13:30', '14:30'],
  ['14:30', '15:30'],
  ['15:45', '16:45'],
];

// Each establishment has lessons on Saturday morning, so that from any moment of the week the next
// course starts within 48 hours (the dashboard's window).
export const PRESETS = {
  tilleuls: {
    establishment: {
      name: 'Lycée des Tilleuls',
      city: 'Valbrune-sur-Loue',
      uai: '0399101K',
      structureId: '5e0c7a1b-3f42-4d8e-9b61-0a7c2d4e8f11',
    },
    skin: 'tilleuls',
    theme: { headerColor: '#173f66', siderColor: '#eef3f8', primaryColor: '#1f6fb2', secondaryColor: '#2A9CC8' },
    initials: 'LT',
    logoFiles: ['logo-dashboard.png', 'logo.svg'],
    className: '2nde 3',
    classId: '9b2d4c71-0e5a-4f3b-8c27-61d0a9e4b302',
    level: 'SECONDE GENERALE ET TECHNOLOGIQUE',
    people: {
      student: {
        userId: 'b7e41f0a-6c2d-4a9e-93f1-2d8c5a0e7b41',
        login: DEMO_LOGIN,
        firstName: 'Léa',
        lastName: 'Martin',
        type: 'ELEVE',
        birthDate: '2009-04-17',
      },
      classmate: {
        userId: 'c3a95d27-81f4-4be0-a6d2-7f19e04b5c62',
        login: 'lucas.bernard',
        firstName: 'Lucas',
        lastName: 'Bernard',
        type: 'ELEVE',
        birthDate: '2009-11-02',
      },
      teacher: {
        userId: 'd41e8b63-2a7c-4f90-b5e3-9c06f1a27d83',
        login: 'c.roussel',
        firstName: 'Claire',
        lastName: 'Roussel',
        type: 'ENSEIGNANT',
        title: 'Mme Roussel',
      },
    },
    subjects: [
      { name: 'Mathématiques', room: 'B12', color: '#3f7fd1', teacher: 'teacher' },
      { name: 'Français', room: 'A07', color: '#c2523a' },
      { name: 'Histoire-Géographie', room: 'A11', color: '#a4772c' },
      { name: 'Anglais LV1', room: 'C04', color: '#7c4fc4' },
      { name: 'Physique-Chimie', room: 'Labo 2', color: '#1e9a8a' },
      { name: 'SVT', room: 'Labo 1', color: '#4f9a2f' },
      { name: 'EPS', room: 'Gymnase', color: '#d48a18' },
      { name: 'Espagnol LV2', room: 'C02', color: '#c23a78' },
      { name: 'SES', room: 'B03', color: '#5a6b7c' },
      { name: 'SNT', room: 'Info 1', color: '#2f6f9a' },
    ],
    // Monday .. Saturday, one subject index (or null) per slot.
    week: [
      [0, 0, 1, 3, 4, 4, null],
      [2, 5, 5, 7, 6, 6, null],
      [1, 3, 0, 8, null, null, null],
      [4, 2, 1, 9, 0, 7, 3],
      [8, 0, 2, 1, 5, 3, null],
      [null, 7, 1, 2, null, null, null],
    ],
    rooms: [
      { key: 'dm-classmate', type: 'dm', titleOf: 'classmate', members: ['student', 'classmate'] },
      { key: 'class', type: 'group', name: '2nde 3 — vie de classe', members: ['student', 'classmate', 'teacher'] },
      { key: 'dm-teacher', type: 'dm', titleOf: 'teacher', members: ['student', 'teacher'] },
      { key: 'club', type: 'group', name: 'Club théâtre', members: ['student', 'classmate'] },
    ],
  },
  'hauts-pres': {
    establishment: {
      name: 'Collège Les Hauts-Prés',
      city: 'Montclaret',
      uai: '0399204R',
      structureId: '8a3f61c2-9d04-4e7b-a1c8-3b5e2f9d0c24',
    },
    skin: 'hauts-pres',
    theme: { headerColor: '#0f5f2c', siderColor: '#f1f7ef', primaryColor: '#19aa4b', secondaryColor: '#ff8d2e' },
    initials: 'HP',
    logoFiles: ['logo.svg'],
    className: '4e B',
    classId: '1c7e9a40-5b2f-4d16-9e83-a0f4c6b2d915',
    level: 'QUATRIEME',
    people: {
      student: {
        userId: 'e92c0b5d-4f71-4a3e-8d26-c15a7e0f9b37',
        login: DEMO_LOGIN,
        firstName: 'Hugo',
        lastName: 'Lefèvre',
        type: 'ELEVE',
        birthDate: '2011-06-23',
      },
      classmate: {
        userId: 'f05d3e81-b7a2-4c69-9f14-6e2b8d0a3c58',
        login: 'ines.moreau',
        firstName: 'Inès',
        lastName: 'Moreau',
        type: 'ELEVE',
        birthDate: '2011-01-30',
      },
      teacher: {
        userId: 'a68f2c94-0d3b-4e5a-b7c1-8f4e6a2d0b79',
        login: 'p.duval',
        firstName: 'Paul',
        lastName: 'Duval',
        type: 'ENSEIGNANT',
        title: 'M. Duval',
      },
    },
    subjects: [
      { name: 'Mathématiques', room: '104', color: '#3f7fd1' },
      { name: 'Français', room: '112', color: '#c2523a' },
      { name: 'Histoire-Géographie-EMC', room: '108', color: '#a4772c', teacher: 'teacher' },
      { name: 'Anglais', room: '201', color: '#7c4fc4' },
      { name: 'Allemand', room: '203', color: '#c23a78' },
      { name: 'Technologie', room: 'Atelier techno', color: '#2f6f9a' },
      { name: 'Arts plastiques', room: 'Salle d’arts', color: '#d46a18' },
      { name: 'Éducation musicale', room: 'Salle de musique', color: '#9a2f6f' },
      { name: 'EPS', room: 'Gymnase', color: '#d48a18' },
      { name: 'Physique-Chimie', room: 'Labo', color: '#1e9a8a' },
      { name: 'SVT', room: 'Labo', color: '#4f9a2f' },
    ],
    week: [
      [1, 0, 3, 2, 8, 8, null],
      [0, 1, 4, 10, 5, 3, null],
      [2, 3, 1, 0, null, null, null],
      [9, 9, 2, 1, 6, 7, null],
      [0, 4, 1, 3, 10, 2, null],
      [null, 5, 5, null, null, null, null],
    ],
    rooms: [
      { key: 'dm-classmate', type: 'dm', titleOf: 'classmate', members: ['student', 'classmate'] },
      { key: 'class', type: 'group', name: '4e B', members: ['student', 'classmate', 'teacher'] },
      { key: 'dm-teacher', type: 'dm', titleOf: 'teacher', members: ['student', 'teacher'] },
    ],
  },
};

export const DEFAULT_PRESET = 'tilleuls';

export function presetFor(platformName) {
  return PRESETS[platformName] || PRESETS[DEFAULT_PRESET];
}

function fullName(person) {
  return `${person.firstName} ${person.lastName}`;
}

/** The accounts of an establishment: the demo student and two people to chat with, all with the demo password. */
export function makeUsers(preset) {
  const e = preset.establishment;
  const users = [];
  for (const person of Object.values(preset.people)) {
    const profile = {
      userId: person.userId,
      username: fullName(person),
      firstName: person.firstName,
      lastName: person.lastName,
      type: person.type,
      login: person.login,
      email: `${person.login}@${preset.skin}.ent.test`,
      structures: [e.structureId],
      structureNames: [e.name],
      uai: [e.uai],
      groupsIds: person.type === 'ELEVE' ? [preset.classId] : [],
      classes: person.type === 'ELEVE' ? [preset.classId] : [],
      classNames: person.type === 'ELEVE' ? [preset.className] : [],
      level: person.type === 'ELEVE' ? preset.level : '',
      birthDate: person.birthDate || '',
      hasPw: true,
      federated: false,
    };
    users.push({ login: person.login, password: DEMO_PASSWORD, profile });
  }
  return users;
}

/** Courses of the demo student's class that overlap [startText, endText] (local "YYYY-MM-DDTHH:MM:SS" texts). */
export function generateCourses(preset, startText, endText) {
  const first = parseLocalDate(startText);
  const last = parseLocalDate(endText);
  if (!first || !last) return null;
  const courses = [];
  const teacherIds = (s) => [preset.people[s.teacher || 'teacher'].userId];
  for (let d = new Date(first); d <= last && courses.length < 2000; d.setDate(d.getDate() + 1)) {
    const weekday = d.getDay(); // 0 = Sunday
    if (weekday === 0) continue;
    const day = preset.week[weekday - 1];
    const date = localDate(d);
    day.forEach((subjectIndex, slot) => {
      if (subjectIndex === null) return;
      const s = preset.subjects[subjectIndex];
      const startDate = `${date}T${SLOTS[slot][0]}:00`;
      const endDate = `${date}T${SLOTS[slot][1]}:00`;
      if (endDate < startText || startDate > endText) return;
      courses.push({
        _id: `course-${date.replaceAll('-', '')}-${slot}`,
        structureId: preset.establishment.structureId,
        subjectId: s.name,
        teacherIds: teacherIds(s),
        roomLabels: [s.room],
        classes: [preset.className],
        groups: [],
        dayOfWeek: weekday,
        startDate,
        endDate,
        color: s.color,
      });
    });
  }
  return courses;
}

const HOMEWORK_TEXTS = [
  '<p>Exercices 3 et 4 page 112.</p>',
  '<p>Relire le chapitre 5 et préparer les questions de l’activité&nbsp;2.</p>',
  '<p>Apprendre le vocabulaire de l’unité 4 (liste distribuée en classe).</p>',
  '<p>Terminer la fiche de lecture sur <em>Le Horla</em>.</p>',
  '<p>Compte rendu du TP : <b>à rendre sur papier</b>.</p>',
  '<p>Réviser pour l’évaluation : repères chronologiques et carte.</p>',
  '<p>Rédiger un paragraphe argumenté (15 lignes).</p>',
];

/** Homework due in [startText, endText] (local "YYYY-MM-DD"), about one item a school day, stable ids per day. */
export function generateHomework(preset, startText, endText) {
  const first = parseLocalDate(startText);
  const last = parseLocalDate(endText);
  if (!first || !last) return null;
  const items = [];
  let days = 0;
  for (let d = new Date(first); d <= last && days < 62; d.setDate(d.getDate() + 1), days++) {
    if (d.getDay() === 0) continue;
    const date = localDate(d);
    const dayNumber = Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / 86400000);
    const count = dayNumber % 3 === 0 ? 2 : 1;
    for (let k = 0; k < count; k++) {
      const s = preset.subjects[(dayNumber * 7 + k * 3) % preset.subjects.length];
      items.push({
        id: Number(date.replaceAll('-', '')) * 10 + k,
        subject_id: s.name,
        due_date: date,
        description: HOMEWORK_TEXTS[(dayNumber + k) % HOMEWORK_TEXTS.length],
        color: s.color,
        is_published: true,
        teacher_id: preset.people[s.teacher || 'teacher'].userId,
      });
    }
  }
  return items;
}

/** Timeline items, newest first, dated relative to `now` (ms). */
export function demoTimeline(preset, now) {
  const t = preset.people.teacher;
  const m = preset.people.classmate;
  const subject = preset.subjects[0].name;
  const hour = 3600_000;
  const item = (id, type, eventType, message, ago, sender) => ({
    _id: `tl-${preset.skin}-${id}`,
    type,
    'event-type': eventType,
    message,
    date: { $date: now - ago },
    sender,
    params: {},
  });
  return [
    item(
      1,
      'MESSAGERIE',
      'SEND-MESSAGE',
      `<p>Vous avez reçu un message de <b>${fullName(t)}</b> : « Sortie au musée jeudi »</p>`,
      1 * hour,
      t.userId,
    ),
    item(
      2,
      'HOMEWORKS',
      'CREATE',
      `<p><b>${fullName(t)}</b> a donné un nouveau devoir en <b>${subject}</b>.</p>`,
      3 * hour,
      t.userId,
    ),
    item(
      3,
      'NEWS',
      'NEWS-PUBLISH',
      `<p>Actualité de l’établissement : le foyer des élèves sera fermé vendredi midi.</p>`,
      26 * hour,
      null,
    ),
    item(
      4,
      'COMPETENCES',
      'EVALUATION',
      `<p>Une nouvelle évaluation « Fonctions affines » est disponible.</p>`,
      50 * hour,
      t.userId,
    ),
    item(
      5,
      'EDT',
      'CHANGE',
      `<p>Changement de salle : le cours d’anglais de jeudi aura lieu en salle C04.</p>`,
      54 * hour,
      null,
    ),
    item(
      6,
      'BLOG',
      'POST',
      `<p><b>${fullName(m)}</b> a publié un billet sur le blog du CDI : « Sélection de romans d’hiver ».</p>`,
      75 * hour,
      m.userId,
    ),
  ];
}

const CONVERSATIONS = {
  'dm-classmate': [
    ['classmate', 'Salut ! Tu as compris l’exercice 4 ?', 26 * 60],
    ['student', 'Oui, il faut factoriser d’abord.', 25 * 60],
    ['classmate', 'Ah d’accord, merci !', 25 * 60 - 5],
    ['classmate', 'Tu viens à la répétition de théâtre samedi ?', 42],
    ['classmate', 'On commence à 10 h.', 41],
  ],
  class: [
    ['teacher', 'Bonjour à tous, n’oubliez pas l’autorisation pour la sortie de jeudi.', 30 * 60],
    ['classmate', 'C’est à rendre quand ?', 29 * 60],
    ['teacher', 'Au plus tard mercredi, au secrétariat.', 29 * 60 - 10],
  ],
  'dm-teacher': [
    ['student', 'Bonjour Madame, je serai absente lundi (rendez-vous médical).', 50 * 60],
    ['teacher', 'Merci de me prévenir. Pensez à récupérer le cours.', 3 * 60],
  ],
  club: [
    ['classmate', 'Les textes sont sur le drive du club.', 4 * 24 * 60],
    ['student', 'Super, merci !', 4 * 24 * 60 - 20],
  ],
};

/** Chat rooms and their messages (oldest first), dated relative to `now` (ms). */
export function demoChat(preset, now) {
  const people = preset.people;
  const rooms = [];
  const messages = {};
  for (const def of preset.rooms) {
    const roomId = `room-${preset.skin}-${def.key}`;
    const list = (CONVERSATIONS[def.key] || []).map(([who, body, minutesAgo], i) => ({
      _id: `msg-${preset.skin}-${def.key}-${i + 1}`,
      roomId,
      seq: i + 1,
      senderId: people[who].userId,
      senderName: fullName(people[who]),
      body,
      createdAt: now - minutesAgo * 60_000,
      deletedAt: null,
    }));
    // Unread: the messages of others after the student's last own message.
    let unread = 0;
    for (const msg of list) unread = msg.senderId === people.student.userId ? 0 : unread + 1;
    if (def.key === 'class' || def.key === 'club') unread = 0;
    const titleOf = def.titleOf ? people[def.titleOf] : null;
    rooms.push({
      _id: roomId,
      type: def.type,
      title: titleOf ? titleOf.title || fullName(titleOf) : null,
      name: def.name ?? null,
      lastMessageAt: list.length ? list[list.length - 1].createdAt : 0,
      unread,
      members: def.members.map((k) => people[k].userId),
    });
    messages[roomId] = list;
  }
  return { rooms, messages };
}

/** The answers a demo classmate or teacher gives, in turn, when the demo student writes to them. */
export const AUTO_REPLIES = [
  'D’accord, merci !',
  'Je regarde ça ce soir.',
  'Parfait 👍',
  'On en reparle demain en cours ?',
];
